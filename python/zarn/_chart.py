"""The price, its velocity and its acceleration in three aligned panels."""

import numpy as np

from ._batch import avg_acc, avg_vel


def read_series(path, column, date_column):
    """The column's values and the x values (dates when date_column names a
    column, else bar numbers) from a CSV file with a header row."""
    import pandas as pd

    frame = pd.read_csv(path)
    if column not in frame.columns:
        raise ValueError(f"{path} has no column {column!r}; its columns are "
                         f"{', '.join(map(str, frame.columns))}")
    values = frame[column]
    if date_column is not None and date_column in frame.columns:
        x = pd.to_datetime(frame[date_column])
    else:
        x = pd.RangeIndex(len(frame), name="bar")
    return pd.Series(values.to_numpy(), index=x, name=column)


def draw(prices, length, smooth, output, title):
    """Writes a PNG of prices (a Series on its x values) with avg_vel and
    avg_acc below it, on one shared x axis; returns the figure."""
    from matplotlib.figure import Figure

    velocity = avg_vel(prices, length, smooth)
    acceleration = avg_acc(prices, length, smooth)
    # Bar `length` is the seed of the smoothing, in price units per bar, not
    # in the scaled units of the rest of the line.
    if length < len(velocity):
        velocity.iloc[length] = np.nan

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
    figure.savefig(output, format="png")
    return figure
