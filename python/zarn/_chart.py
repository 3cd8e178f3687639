"""The price, its velocity and its acceleration in three aligned panels."""

from pathlib import Path

from ._api import avg_acc, avg_vel


FORMATS = ("png", "svg", "pdf")


def image_format(output):
    """The image format the output's extension names, or ValueError."""
    extension = Path(output).suffix.lower().lstrip(".")
    if extension not in FORMATS:
        raise ValueError(f"cannot tell the image format of {str(output)!r}: give it one of the "
                         f"extensions {', '.join('.' + f for f in FORMATS)}")
    return extension


def _named(frame, path, name, what):
    """The column called name: exactly, else the only one equal ignoring case."""
    if name in frame.columns:
        return name
    matches = [c for c in frame.columns if str(c).lower() == name.lower()]
    if len(matches) == 1:
        return matches[0]
    raise ValueError(f"{path} has no {what} {name!r}; its columns are "
                     f"{', '.join(map(str, frame.columns))}")


def _price_column(frame, path):
    """close in any case, else adj close / adjclose, else the only numeric
    column; several candidates and none named close is an error."""
    by_name = {str(c).lower(): c for c in frame.columns}
    for name in ("close", "adj close", "adjclose"):
        if name in by_name:
            return by_name[name]
    numeric = [c for c in frame.columns if _numeric(frame[c])]
    if len(numeric) == 1:
        return numeric[0]
    raise ValueError(f"{path}: no column named close and "
                     f"{'several' if numeric else 'no'} numeric columns to choose from "
                     f"({', '.join(map(str, frame.columns))}); pick one with --column")


def _numeric(column):
    import pandas as pd

    return pd.api.types.is_numeric_dtype(column) and not pd.api.types.is_bool_dtype(column)


def read_series(path, column=None, date_column=None):
    """The prices (a column of a CSV file with a header row) as a Series on
    the x values: the dates of date_column, else of a column named date in
    any case, else bar numbers. A column given by name must exist."""
    import pandas as pd

    frame = pd.read_csv(path)
    column = _price_column(frame, path) if column is None else \
        _named(frame, path, column, "column")
    if date_column is not None:
        date_column = _named(frame, path, date_column, "date column")
    else:
        date_column = next((c for c in frame.columns if str(c).lower() == "date"), None)
    if date_column is None:
        x = pd.RangeIndex(len(frame), name="bar")
    else:
        x = pd.DatetimeIndex(pd.to_datetime(frame[date_column]), name=str(date_column))
    return pd.Series(frame[column].to_numpy(), index=x, name=str(column))


def draw(prices, length, smooth, output, title):
    """Writes an image (png, svg or pdf, after the extension) of prices (a Series on its x values) with avg_vel and
    avg_acc below it, on one shared x axis; returns the figure."""
    from matplotlib.figure import Figure

    image = image_format(output)
    # The seed at bar `length` is in price units per bar, not in the scaled
    # units of the rest of the line. Gaps are left out and drawn blank.
    velocity = avg_vel(prices, length, smooth, seed="empty")
    acceleration = avg_acc(prices, length, smooth)

    # Figure without pyplot: no global state, no display, the Agg canvas.
    figure = Figure(figsize=(11, 8), dpi=100, layout="constrained")
    price_axes, velocity_axes, acceleration_axes = figure.subplots(
        3, 1, sharex=True, gridspec_kw={"height_ratios": [2, 1, 1]})
    price_axes.plot(prices.index, prices.to_numpy(), color="#1f3b73", linewidth=0.8)
    price_axes.set_ylabel(prices.name or "price")
    price_axes.set_title(title)
    for axes, series, label, color in (
            (velocity_axes, velocity, f"avg_vel({length}, {smooth})", "#2b7a3d"),
            (acceleration_axes, acceleration, f"avg_acc({length}, {smooth})", "#a33a2a")):
        axes.axhline(0.0, color="#888888", linewidth=0.6)
        axes.plot(series.index, series.to_numpy(), color=color, linewidth=0.7)
        axes.set_ylabel(label)
    for axes in (price_axes, velocity_axes, acceleration_axes):
        axes.grid(True, linewidth=0.3, alpha=0.6)
    acceleration_axes.set_xlabel(prices.index.name or "bar")
    figure.savefig(output, format=image)
    return figure
