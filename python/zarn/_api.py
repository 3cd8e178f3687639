"""avg_vel and avg_acc for arrays, Series and DataFrames."""

import numbers
import os
from concurrent.futures import ThreadPoolExecutor

import numpy as np

from . import _batch


def available_cores():
    """The number of cores this process may run on."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:  # not on every platform
        return os.cpu_count() or 1


def check_threads(threads):
    if threads is None:
        return available_cores()
    if isinstance(threads, (bool, np.bool_)) or not isinstance(threads, numbers.Integral):
        raise TypeError(f"threads must be None or a whole number (int), not "
                        f"{type(threads).__name__}")
    if threads < 1:
        raise ValueError(f"threads must be None or at least 1, got {threads}")
    return int(threads)


def _each(task, items, threads):
    """task(item) for every item, on up to `threads` threads (the library
    releases the GIL); the first error in item order is raised."""
    if threads == 1 or len(items) < 2:
        for item in items:
            task(item)
        return
    with ThreadPoolExecutor(max_workers=min(threads, len(items))) as pool:
        for _ in pool.map(task, items):
            pass


def _labelled(index, suffix=""):
    return lambda j: f"bar {j} (label {index[j]!r}){suffix}"


def _series(indicator, series, pandas):
    values = _batch.as_float32(series)
    out = indicator.compute(values, where=_labelled(series.index))
    return pandas.Series(out, index=series.index, name=series.name, copy=False)


def _frame(indicator, frame, pandas, threads):
    # Column-major, so that each column is one contiguous output array and
    # the DataFrame is built around it without a copy.
    out = np.empty(frame.shape, dtype=np.float32, order="F")
    # Taken out here: pandas objects are not for sharing between threads.
    columns = [(i, name, frame.iloc[:, i].to_numpy()) for i, name in enumerate(frame.columns)]

    def column(item):
        i, name, values = item
        values = _batch.as_float32(values, what=f"column {name!r}")
        indicator.compute(values, out[:, i], where=_labelled(frame.index, f" of column {name!r}"))

    _each(column, columns, threads)
    return pandas.DataFrame(out, index=frame.index, columns=frame.columns, copy=False)


def _column(frame, name, what):
    if name not in frame.columns:
        raise ValueError(f"the frame has no {what} column {name!r}; its columns are "
                         f"{', '.join(map(str, frame.columns))}")
    column = frame[name]
    if isinstance(column, type(frame)):
        raise ValueError(f"the frame has several columns named {name!r}")
    return column


def _missing(column, missing, what):
    rows = np.flatnonzero(missing)
    if rows.size:
        raise ValueError(f"{what} column {column.name!r} has no value at row "
                         f"{column.index[rows[0]]!r}")


def _group_codes(column, pandas):
    """An integer per row, the same for the same group (in no given order)."""
    if isinstance(column.dtype, pandas.CategoricalDtype):
        codes = column.cat.codes.to_numpy()
    else:
        codes = pandas.factorize(column, sort=False)[0]
    _missing(column, codes < 0, "the group")
    return codes


def _order_keys(column, pandas):
    """Values that sort as the column's do: numbers and times as they are,
    anything else by its rank."""
    _missing(column, column.isna().to_numpy(), "the order")
    types = pandas.api.types
    if types.is_datetime64_any_dtype(column.dtype) or types.is_timedelta64_dtype(column.dtype):
        return np.asarray(column.array.asi8)  # nanoseconds, time zones included
    if types.is_numeric_dtype(column.dtype) and not types.is_extension_array_dtype(column.dtype):
        return column.to_numpy()
    return pandas.factorize(column, sort=True)[0]


def _narrow(codes):
    # numpy sorts 16-bit integers stably in linear time (radix sort).
    return codes.astype(np.int16) if codes.size and codes.max() < 2**15 else codes


def _changes(codes):
    """The rows where a run of equal codes starts, the first excepted."""
    return np.flatnonzero(codes[1:] != codes[:-1]) + 1


def _within(pairs, changes):
    """pairs[j] compares rows j and j + 1; only those of one group count."""
    pairs[changes - 1] = False
    return pairs


def _long(indicator, frame, pandas, by, order, column, threads):
    """One result per row of a long frame (a row per ticker and bar): each
    group of `by` on its own, its bars in the order of `order`."""
    if not isinstance(frame, pandas.DataFrame):
        raise TypeError(f"by= takes a DataFrame, not {type(frame).__name__}")
    if column is None:
        raise ValueError("by= needs column=, the column of prices")
    values = _batch.as_float32(_column(frame, column, "price").to_numpy(),
                               what=f"column {column!r}")
    groups = _group_codes(_column(frame, by, "group"), pandas)
    when = None if order is None else _order_keys(_column(frame, order, "order"), pandas)
    n = groups.size
    changes = _changes(groups)
    starts = np.concatenate(([0], changes)) if n else changes
    # Rows already in groups and in order, as files often are, need no sort.
    rows = None
    if len(np.unique(groups[starts])) != starts.size or (
            when is not None and _within(when[1:] <= when[:-1], changes).any()):
        # Rows split by time (a file per period) are in order within each
        # group once grouped, which a stable sort of the codes alone keeps.
        codes = _narrow(groups)
        rows = np.argsort(codes, kind="stable")
        if when is not None:
            ordered = when[rows]
            if _within(ordered[1:] <= ordered[:-1], _changes(groups[rows])).any():
                # By time, then stably by group: as lexsort, in less time.
                rows = np.argsort(when, kind="stable")
                rows = rows[np.argsort(codes[rows], kind="stable")]
        changes = _changes(groups[rows])
        starts = np.concatenate(([0], changes))
        if when is not None:
            ordered = when[rows]
            tied = np.flatnonzero(_within(ordered[1:] == ordered[:-1], changes))
            if tied.size:
                j = tied[0]
                first, second = frame.index[rows[j]], frame.index[rows[j + 1]]
                raise ValueError(f"rows {first!r} and {second!r} have the same {by} "
                                 f"{frame[by].iloc[rows[j]]!r} and the same {order} "
                                 f"{frame[order].iloc[rows[j]]!r}: the order of their bars "
                                 f"is not defined")
        values = values[rows]
    out = np.empty_like(values)
    bounds = list(zip(starts, np.append(starts[1:], n)))

    def row_of(j):
        return j if rows is None else rows[j]

    def group(bound):
        start, end = bound
        indicator.compute(values[start:end], out[start:end],
                          where=lambda j: f"bar {j} of {by} {frame[by].iloc[row_of(start)]!r} "
                                          f"(row label {frame.index[row_of(start + j)]!r})")

    _each(group, bounds, threads)
    if rows is not None:
        back = np.empty_like(out)
        back[rows] = out
        out = back
    return pandas.Series(out, index=frame.index, name=column, copy=False)


def run(indicator, values, threads=None, by=None, order=None, column=None):
    threads = check_threads(threads)
    pandas = _batch._pandas()
    if by is not None:
        if pandas is None:
            raise TypeError(f"by= takes a DataFrame, not {type(values).__name__}")
        return _long(indicator, values, pandas, by, order, column, threads)
    if order is not None or column is not None:
        raise ValueError("order= and column= go with by=, for a long frame")
    if pandas is not None:
        if isinstance(values, pandas.DataFrame):
            return _frame(indicator, values, pandas, threads)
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

    threads: for a DataFrame, how many threads compute its columns (or a
    long frame's groups) at once; None (default) means as many as the cores
    this process may use, 1 runs them one after the other. The result is the
    same, bit for bit.
    by, order, column: for a long DataFrame (one row per ticker and bar):
    the column of tickers, the column that orders each ticker's bars (dates;
    None keeps the rows' order) and the column of prices. Each ticker is
    computed on its own, its rows in `order`, which need not be sorted; two
    rows of one ticker with the same `order` value, or a row without one, is
    a ValueError.

    Returns a new float32 array; for a Series, a Series on the same index
    with the same name; for a DataFrame, a DataFrame of the same shape,
    index and columns, each column computed on its own; with by=, a Series
    named `column` on the frame's index.
"""


def avg_vel(values, length, smooth, *, empty=np.nan, gaps="skip", seed="value", threads=None,
            by=None, order=None, column=None):
    return run(_batch.velocity(length, smooth, empty, gaps, seed), values, threads, by, order,
               column)


def avg_acc(values, length, smooth, *, empty=np.nan, gaps="skip", threads=None, by=None,
            order=None, column=None):
    return run(_batch.acceleration(length, smooth, empty, gaps), values, threads, by, order,
               column)


avg_vel.__doc__ = """Average velocity of price series, bar for bar: the mean slope over
    the last `length` bars, smoothed and scaled by 200 / length.

    Bars 0 ... length - 1 have no value. Bar `length` holds the unsmoothed,
    unscaled mean slope, the seed of the smoothing (the C functions' value);
    seed="empty" gives it `empty` instead, so that every value is in the
    scaled units. Bars from length + 1 on are smoothed and scaled.
""" + _ARGUMENTS + """
    For a long frame (one row per ticker and bar):
    zarn.avg_vel(df, 14, 3, by="ticker", order="date", column="close"), or
    with pandas alone, rows in time order,
    df.groupby("ticker")["close"].transform(zarn.avg_vel, 14, 3).
"""

avg_acc.__doc__ = """Average acceleration of price series: 100 times the mean slope, over
    the same length, of the smoothed (unscaled) velocity.

    Bars 0 ... 2 * length have no value.
""" + _ARGUMENTS
