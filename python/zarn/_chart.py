"""The price, its velocity and its acceleration in three aligned panels."""

from pathlib import Path

import numpy as np

from ._api import avg_acc, avg_vel

FORMATS = ("png", "svg", "pdf")
_NAMES = {"open": "open", "high": "high", "low": "low"}


def image_format(output):
    """The image format the output's extension names, or ValueError."""
    extension = Path(output).suffix.lower().lstrip(".")
    if extension not in FORMATS:
        raise ValueError(f"cannot tell the image format of {str(output)!r}: give it one of the "
                         f"extensions {', '.join('.' + f for f in FORMATS)}")
    return extension


def _by_name(frame, name, what):
    """The column called name: exactly, else the only one equal ignoring case."""
    if name in frame.columns:
        return frame[name]
    matches = [c for c in frame.columns if str(c).lower() == str(name).lower()]
    if len(matches) == 1:
        return frame[matches[0]]
    raise ValueError(f"the frame has no {what} column {name!r}; its columns are "
                     f"{', '.join(map(str, frame.columns))}")


def _frame_price(frame, column):
    import pandas as pd

    if column is not None:
        return _by_name(frame, column, "price")
    lowered = {str(c).lower(): c for c in frame.columns}
    for name in ("close", "adj close", "adjclose", "adj_close"):
        if name in lowered:
            return frame[lowered[name]]
    numeric = [c for c in frame.columns if pd.api.types.is_numeric_dtype(frame[c])
               and not pd.api.types.is_bool_dtype(frame[c])]
    if len(numeric) == 1:
        return frame[numeric[0]]
    raise ValueError(f"no column named close and {'several' if numeric else 'no'} numeric "
                     f"columns to choose from ({', '.join(map(str, frame.columns))}): give "
                     f"column=")


def _series_of(data, column, candles):
    """data as (a Series of prices on its x values, {open, high, low} or None)."""
    import pandas as pd

    if isinstance(data, (str, Path)):
        from . import _prices

        bars = _prices.read(data, column=column)
        index = pd.DatetimeIndex(bars.times, name=bars.date_name) if bars.times is not None \
            else pd.RangeIndex(bars.prices.size, name="bar")
        return pd.Series(bars.prices, index=index, name=bars.price_name), None
    if isinstance(data, pd.DataFrame):
        prices = _frame_price(data, column)
        extra = None
        given = {k: v for k, v in candles.items() if v is not None}
        lowered = {str(c).lower(): c for c in data.columns}
        found = {k: data[lowered[k]] for k in _NAMES if k in lowered and k not in given}
        found.update({k: _by_name(data, v, k) for k, v in given.items()})
        if len(found) == 3:
            extra = found
        elif given:
            raise ValueError("candles need all of open=, high= and low= (or columns of "
                             "those names)")
        return prices, extra
    if isinstance(data, pd.Series):
        return data, None
    values = np.asarray(data)
    return pd.Series(values, index=pd.RangeIndex(values.shape[0], name="bar"), name="price"), None


def plot(data, length=14, smooth=3, *, column=None, open=None, high=None, low=None,
         title=None, figsize=(11, 8)):
    """A matplotlib Figure of data's prices with avg_vel and avg_acc below
    them, the three panels on one shared x axis.

    data: a Series (its index the x axis: dates, or bar numbers), a
    DataFrame (the price column: column=, else close / adj close in any case,
    else its only numeric column; candles when it has open, high and low
    columns, or open=, high=, low= name them), an array of prices, or the
    path of a price file, read by the rules of the zarn tool.
    Gaps (NaN, pd.NA) are left out of the indicators and drawn blank; so is
    the velocity's unscaled seed at bar `length`.
    """
    from matplotlib.figure import Figure

    prices, candles = _series_of(data, column, {"open": open, "high": high, "low": low})
    velocity = avg_vel(prices, length, smooth, seed="empty")
    acceleration = avg_acc(prices, length, smooth)

    # Figure without pyplot: no global state, no display of its own.
    figure = Figure(figsize=figsize, dpi=100, layout="constrained")
    price_axes, velocity_axes, acceleration_axes = figure.subplots(
        3, 1, sharex=True, gridspec_kw={"height_ratios": [2, 1, 1]})
    x = prices.index
    close = np.asarray(prices.to_numpy(dtype=np.float64, na_value=np.nan)
                       if hasattr(prices, "to_numpy") else prices, dtype=np.float64)
    if candles is not None:
        o, h, l = (np.asarray(candles[k].to_numpy(dtype=np.float64, na_value=np.nan))
                   for k in ("open", "high", "low"))
        up = close >= o
        for mask, color in ((up, "#2b7a3d"), (~up, "#a33a2a")):
            price_axes.vlines(x[mask], l[mask], h[mask], color=color, linewidth=0.6)
            price_axes.vlines(x[mask], np.minimum(o, close)[mask], np.maximum(o, close)[mask],
                              color=color, linewidth=3)
    price_axes.plot(x, close, color="#1f3b73", linewidth=0.8)
    price_axes.set_ylabel(str(prices.name) if prices.name is not None else "price")
    if title is not None:
        price_axes.set_title(title)
    for axes, series, label, color in (
            (velocity_axes, velocity, f"avg_vel({length}, {smooth})", "#2b7a3d"),
            (acceleration_axes, acceleration, f"avg_acc({length}, {smooth})", "#a33a2a")):
        axes.axhline(0.0, color="#888888", linewidth=0.6)
        axes.plot(x, series.to_numpy(), color=color, linewidth=0.7)
        axes.set_ylabel(label)
    for axes in (price_axes, velocity_axes, acceleration_axes):
        axes.grid(True, linewidth=0.3, alpha=0.6)
    acceleration_axes.set_xlabel(x.name or "bar")
    return figure
