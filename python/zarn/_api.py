"""avg_vel and avg_acc for arrays, Series and DataFrames."""

import numpy as np

from . import _batch


def _labelled(index, suffix=""):
    return lambda j: f"bar {j} (label {index[j]!r}){suffix}"


def _series(indicator, series, pandas):
    values = _batch.as_float32(series)
    out = indicator.compute(values, where=_labelled(series.index))
    return pandas.Series(out, index=series.index, name=series.name, copy=False)


def _frame(indicator, frame, pandas):
    # Column-major, so that each column is one contiguous output array and
    # the DataFrame is built around it without a copy.
    out = np.empty(frame.shape, dtype=np.float32, order="F")
    for i, name in enumerate(frame.columns):
        values = _batch.as_float32(frame.iloc[:, i], what=f"column {name!r}")
        indicator.compute(values, out[:, i], where=_labelled(frame.index, f" of column {name!r}"))
    return pandas.DataFrame(out, index=frame.index, columns=frame.columns, copy=False)


def run(indicator, values):
    pandas = _batch._pandas()
    if pandas is not None:
        if isinstance(values, pandas.DataFrame):
            return _frame(indicator, values, pandas)
        if isinstance(values, pandas.Series):
            return _series(indicator, values, pandas)
    return indicator.compute(_batch.as_float32(values))


_ARGUMENTS = """
    values: a 1-D array-like of ints or floats, a pandas Series, or a
    DataFrame with one series per column (the wide layout: one column per
    ticker), oldest bar first; rounded to float32 as a host would pass it.
    length: the look-back, a whole number in 1 ... 2**30 - 1.
    smooth: the length of the exponential smoothing (alpha = 2 / (smooth + 1)),
    a whole number in 1 ... 2**31 - 1; 1 means no smoothing. A length or smooth
    that is not an int is a TypeError, one out of range a ValueError.
    empty: what bars without a value hold; None keeps the library's marker
    (bits 0x7F7FC99E).
    gaps: what a NaN in values is.
      "skip" (default): a missing bar. The indicator is computed over the
        series with the gaps left out and each result goes back to its bar;
        gap bars get `empty`. Leading gaps (a ticker that starts later) are
        the common case.
      "propagate": a number, as the C functions take it; every later bar
        that looks back on it is NaN.
      "error": ValueError naming the first gap (bar index and label).
    Without a NaN in values, every policy gives the C functions' bits.

    Returns a new float32 array; for a Series, a Series on the same index
    with the same name; for a DataFrame, a DataFrame of the same shape,
    index and columns, each column computed on its own.
"""


def avg_vel(values, length, smooth, *, empty=np.nan, gaps="skip", seed="value"):
    return run(_batch.velocity(length, smooth, empty, gaps, seed), values)


def avg_acc(values, length, smooth, *, empty=np.nan, gaps="skip"):
    return run(_batch.acceleration(length, smooth, empty, gaps), values)


avg_vel.__doc__ = """Average velocity of price series, bar for bar: the mean slope over
    the last `length` bars, smoothed and scaled by 200 / length.

    Bars 0 ... length - 1 have no value. Bar `length` holds the unsmoothed,
    unscaled mean slope, the seed of the smoothing (the C functions' value);
    seed="empty" gives it `empty` instead, so that every value is in the
    scaled units. Bars from length + 1 on are smoothed and scaled.
""" + _ARGUMENTS + """
    For a long frame (one row per ticker and bar), per ticker:
    df.groupby("ticker")["close"].transform(zarn.avg_vel, 14, 3).
"""

avg_acc.__doc__ = """Average acceleration of price series: 100 times the mean slope, over
    the same length, of the smoothed (unscaled) velocity.

    Bars 0 ... 2 * length have no value.
""" + _ARGUMENTS
