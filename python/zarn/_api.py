"""avg_vel and avg_acc for arrays, Series and DataFrames (and the inputs of
_foreign); their types are in _api.pyi."""

import os
import sys
import warnings

import numpy as np

from . import _batch, _foreign, _zarn

_fast = _zarn.fast
_NAN = float("nan")
_FLOAT32 = np.dtype(np.float32)


def available_cores():
    """The number of cores this process may run on."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:  # not on every platform
        return os.cpu_count() or 1


_series_from_manager = None


def _fast_builder(pandas):
    """Builds a Series around a 1-D float32 ndarray of the index's length as
    pandas' constructor does, less the checks such an array needs none of:
    the block and its manager made directly, a placement kept per length.
    Raises on a pandas whose internals differ."""
    template = pandas.Series(np.zeros(2, np.float32))._mgr
    manager, block = type(template), type(template.blocks[0])
    placement = type(template.blocks[0].mgr_locs)
    ndframe_init = pandas.core.generic.NDFrame.__init__
    series_type = pandas.Series
    new = object.__new__
    set_name = object.__setattr__
    placements = {}

    def build(values, index, name):
        n = len(values)
        where = placements.get(n)
        if where is None:
            if len(placements) >= 64:
                placements.clear()
            where = placements[n] = placement(slice(0, n))
        series = new(series_type)
        ndframe_init(series, manager(block(values, ndim=1, placement=where), index))
        set_name(series, "_name", name)
        return series

    return build


def _manager_builder(pandas):
    """A float32 Series around an array through the manager's own
    from_array: slower than _fast_builder, for a pandas it does not suit."""
    manager = type(pandas.Series(dtype=np.float32)._mgr)
    ndframe_init = pandas.core.generic.NDFrame.__init__

    def build(values, index, name):
        series = object.__new__(pandas.Series)
        ndframe_init(series, manager.from_array(values, index))
        object.__setattr__(series, "_name", name)
        return series

    return build


def _builds_as_pandas(build, pandas):
    """Whether build gives what pandas.Series(values, index=, name=,
    copy=False) gives: the same kind of object around the same memory."""
    values = np.arange(3, dtype=np.float32)
    index = pandas.date_range("2020-01-01", periods=3, name="date")
    ours = build(values, index, ("probe", 1))
    theirs = pandas.Series(values, index=index, name=("probe", 1), copy=False)
    ours_block, theirs_block = ours._mgr.blocks[0], theirs._mgr.blocks[0]
    return (type(ours) is pandas.Series and ours.name == ("probe", 1) and ours.index is index
            and ours.dtype == np.float32 and np.shares_memory(ours.to_numpy(), values)
            and vars(ours).keys() == vars(theirs).keys()
            and type(ours._mgr) is type(theirs._mgr) and type(ours_block) is type(theirs_block)
            and ours_block.mgr_locs.as_slice == theirs_block.mgr_locs.as_slice
            and ours.equals(theirs) and (ours + 1).iloc[2] == 3
            and ours.iloc[1:].index.equals(index[1:]))


def _new_series(pandas, values, index, name):
    """pandas.Series(values, index=index, name=name, copy=False) for a 1-D
    float32 ndarray of the index's length, in a fraction of the time where
    this pandas allows."""
    global _series_from_manager
    if _series_from_manager is None:
        _series_from_manager = lambda values, index, name: pandas.Series(  # noqa: E731
            values, index=index, name=name, copy=False)
        for builder in (_fast_builder, _manager_builder):
            try:
                build = builder(pandas)
                if _builds_as_pandas(build, pandas):
                    _series_from_manager = build
                    break
            except Exception:  # another pandas: the next way, at last its constructor
                pass
    return _series_from_manager(values, index, name)


def _dask_collection(values):
    module = type(values).__module__ or ""
    return module.split(".")[0] == "dask" and hasattr(values, "dask")


_PACKAGE = os.path.dirname(os.path.abspath(__file__)) + os.sep


def _warn(message):
    """A UserWarning on the line of the caller outside this package, so that
    each such line gets its own (Python shows a warning once per line)."""
    level, frame = 1, sys._getframe(0)
    while frame is not None and os.path.abspath(frame.f_code.co_filename).startswith(_PACKAGE):
        frame = frame.f_back
        level += 1
    warnings.warn(message, UserWarning, stacklevel=level)


def _check_time_order(index, pandas, hint):
    """A warning when a DatetimeIndex does not increase from row to row: the
    bars are computed in the rows' order, which then is not time order."""
    if isinstance(index, pandas.DatetimeIndex) and not (
            index.is_monotonic_increasing and index.is_unique):
        _warn(f"the DatetimeIndex is not in increasing time order, but the bars are computed "
              f"in the order of the rows; {hint}")


def _labelled(index, suffix=""):
    return lambda j: f"bar {j} (label {index[j]!r}){suffix}"


# pandas and its Series, once a call has seen pandas imported.
_pandas = None
_Series = None


def _quick_series(kind, series, length, smooth, empty, gaps, seed):
    """A Series of a numpy number dtype (not a subclass) as _series computes
    it, in the native module's fast path: its values converted there, the
    arguments checked there (before any warning, as in run); NotImplemented
    for any other Series (a nullable dtype, ...), which run takes."""
    values = series._values  # the ndarray itself for a numpy dtype, as to_numpy gives it
    if type(values) is not np.ndarray:
        return NotImplemented
    out = _fast(kind, values, length, smooth, empty, gaps, seed, True)
    if out is NotImplemented:
        return out
    index = series.index
    _check_time_order(index, _pandas, "sort it first with sort_index()")
    if type(out) is int:
        raise _batch.gap_error(_labelled(index)(out))
    return _new_series(_pandas, out, index, series.name)


def _series_values(series):
    """A Series' values as a contiguous float32 array, pd.NA as NaN."""
    values = series.to_numpy()  # a view for a numpy dtype
    if values.dtype != _FLOAT32 or not values.flags.c_contiguous:
        values = _batch.as_float32(values if values.dtype.kind in "iuf" else series)
    return values


def _series(indicator, series, pandas):
    _check_time_order(series.index, pandas, "sort it first with sort_index()")
    values = _series_values(series)
    out = _batch.compute(indicator, values, where=_labelled(series.index))
    return _new_series(pandas, out, series.index, series.name)


def _frame_matrix(frame, pandas):
    """The frame's columns as one Fortran-ordered float32 matrix (a column
    contiguous), pd.NA as NaN, or TypeError naming the first bad column."""
    types = pandas.api.types
    plain = all(types.is_numeric_dtype(d) and not types.is_bool_dtype(d)
                and not types.is_extension_array_dtype(d) for d in frame.dtypes)
    if plain and frame.shape[1]:
        return _batch.float32_array(frame.to_numpy())
    matrix = np.empty(frame.shape, dtype=np.float32, order="F")
    for i, name in enumerate(frame.columns):
        matrix[:, i] = _batch.as_float32(frame.iloc[:, i], what=f"column {name!r}")
    return matrix


def _frame(indicator, frame, pandas, threads):
    _check_time_order(frame.index, pandas, "sort it first with sort_index()")
    if frame.shape[0] > _batch._INT32_MAX:
        raise ValueError(f"the frame has {frame.shape[0]} rows; the library takes at most "
                         f"2**31 - 1 bars")
    matrix = _frame_matrix(frame, pandas)
    # Column-major, so that each column is one contiguous output array and
    # the DataFrame is built around it without a copy.
    out = np.empty(frame.shape, dtype=np.float32, order="F")
    refused = indicator.columns(matrix, out, threads)
    if refused is not None:
        column, bar = refused
        raise _batch.gap_error(_labelled(frame.index, f" of column {frame.columns[column]!r}")(bar))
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


def _text_dates(column, cells, rows):
    """Text read as dates by the rules of price files (docs/csv-rules.md),
    never sorted as strings: ms since 1970 UTC, or a ValueError saying why
    not. rows: the row of each cell, for the message."""
    from . import _zarn

    got = _zarn.read_dates(list(cells), str(column.name))
    if isinstance(got, tuple):
        _, kind, message, at = got
        raise ValueError(f"the order column {column.name!r} holds text, which is read as dates by the "
                         f"rules of price files: row {column.index[rows[at]]!r}: {message}; convert "
                         f"the column first, e.g. with pandas.to_datetime(frame[{column.name!r}], "
                         f"format=...)")
    return np.frombuffer(got, dtype=np.int64)


def _order_keys(column, pandas):
    """Values that sort as the column's do: numbers and times as they are,
    text read as dates, anything else by its rank."""
    _missing(column, column.isna().to_numpy(), "the order")
    types = pandas.api.types
    if types.is_datetime64_any_dtype(column.dtype) or types.is_timedelta64_dtype(column.dtype):
        return np.asarray(column.array.asi8)  # nanoseconds, time zones included
    if types.is_numeric_dtype(column.dtype) and not types.is_extension_array_dtype(column.dtype):
        return column.to_numpy()
    if isinstance(column.dtype, pandas.CategoricalDtype) and not column.cat.ordered:
        categories = column.cat.categories
        if len(categories) and all(isinstance(c, str) for c in categories):
            codes = column.cat.codes.to_numpy()
            first = np.full(len(categories), -1, dtype=np.int64)
            first[codes[::-1]] = np.arange(codes.size - 1, -1, -1)
            return _text_dates(column, categories, first)[codes]
    elif column.dtype == object or isinstance(column.dtype, pandas.StringDtype):
        cells = column.to_numpy(dtype=object)
        if all(isinstance(c, str) for c in cells):
            return _text_dates(column, cells, np.arange(cells.size))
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


def _check_long_time_order(index, pandas, rows, changes):
    """Without order=, a long frame's bars go in the rows' order: a warning
    when a DatetimeIndex does not increase within a group."""
    if not isinstance(index, pandas.DatetimeIndex):
        return
    when = index.asi8 if rows is None else index.asi8[rows]
    if _within(when[1:] <= when[:-1], changes).any():
        _warn("the DatetimeIndex is not in increasing time order within each group, but "
              "without order= the bars are computed in the order of the rows; pass order= (a "
              "column of times), or sort the frame first")


def _long(indicator, frame, pandas, by, order, column, threads):
    """One result per row of a long frame (a row per ticker and bar): each
    group of `by` on its own, its bars in the order of `order`."""
    if not isinstance(frame, pandas.DataFrame):
        raise TypeError(f"by= takes a DataFrame, not {type(frame).__name__}")
    if column is None:
        raise ValueError("by= needs column=, the column of prices")
    values = _batch.as_float32(_column(frame, column, "price"),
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
    if when is None:
        _check_long_time_order(frame.index, pandas, rows, changes)
    bounds = np.append(starts, n).astype(np.int64)
    # Both indicators (a tuple) in one pass, the velocity's settings leading.
    both = isinstance(indicator, tuple)
    outs = [np.empty_like(values) for _ in range(2 if both else 1)]
    refused = (indicator[0] if both else indicator).groups(values, outs[0], bounds, threads,
                                                             *outs[1:])
    if refused is not None:
        g, j = refused
        start = int(bounds[g])

        def row_of(j):
            return j if rows is None else rows[j]

        raise _batch.gap_error(f"bar {j} of {by} {frame[by].iloc[row_of(start)]!r} "
                               f"(row label {frame.index[row_of(start + j)]!r})")
    results = []
    for out in outs:
        if rows is not None:
            back = np.empty_like(out)
            back[rows] = out
            out = back
        results.append(out)
    if not isinstance(indicator, tuple):
        return pandas.Series(results[0], index=frame.index, name=column, copy=False)
    return pandas.DataFrame({"avg_vel": results[0], "avg_acc": results[1]}, index=frame.index)


def _check_axis(axis, ndim):
    """axis as 0 or 1 for 2-D input (None: 0), None for 1-D."""
    if axis is None:
        return None if ndim != 2 else 0
    if isinstance(axis, (bool, np.bool_)) or not isinstance(axis, (int, np.integer)):
        raise TypeError(f"axis must be None, 0 or 1, not {type(axis).__name__}")
    if ndim != 2:
        if axis in (0, -1):
            return None
        raise ValueError(f"axis {axis} is out of range for one-dimensional values")
    if axis not in (0, 1, -1, -2):
        raise ValueError(f"axis must be 0 (a series per column) or 1 (a series per row), "
                         f"got {axis}")
    return int(axis) % 2


def run(indicator, values, threads=None, by=None, order=None, column=None, axis=None):
    global _pandas, _Series
    threads = _batch.check_threads(threads)
    pandas = _batch._pandas()
    if pandas is not None and _pandas is None:
        _pandas, _Series = pandas, pandas.Series
    if pandas is not None and by is None and axis is None and type(values) is pandas.Series:
        return _series(indicator, values, pandas)
    if _dask_collection(values):
        raise TypeError(f"zarn.avg_vel and zarn.avg_acc compute in this process and take no "
                        f"Dask {type(values).__name__}: use zarn.dask.avg_vel / "
                        f"zarn.dask.avg_acc, which return a lazy Dask collection")
    if by is not None:
        if pandas is None:
            raise TypeError(f"by= takes a DataFrame, not {type(values).__name__}")
        return _long(indicator, values, pandas, by, order, column, threads)
    if order is not None or column is not None:
        raise ValueError("order= and column= go with by=, for a long frame")
    if pandas is not None:
        if isinstance(values, pandas.DataFrame):
            if _check_axis(axis, 2) == 1:
                return _frame(indicator, values.T, pandas, threads).T
            return _frame(indicator, values, pandas, threads)
        if isinstance(values, pandas.Series):
            _check_axis(axis, 1)
            return _series(indicator, values, pandas)
    other = _foreign.adapter(values)
    if other is not None:
        return _foreign_run(indicator, other, threads, axis)
    if isinstance(values, np.ma.MaskedArray):
        _check_axis(axis, np.ndim(values))
        return _masked(indicator, values)
    if np.ndim(values) == 2:
        return _matrix(indicator, values, threads, axis)
    _check_axis(axis, np.ndim(values))
    return _batch.compute(indicator, _batch.as_float32(values))


def _foreign_run(indicator, other, threads, axis):
    """A polars, pyarrow or xarray input: computed as its float32 values,
    returned as the same kind of object."""
    if other.frame:
        if hasattr(other, "matrix"):  # a polars DataFrame: a series per column
            _check_axis(axis, 2)
            out = _columns(indicator, other.matrix(), threads, other.labels())
        else:
            out = _matrix(indicator, other.array(), threads, other.axis(axis))
        return other.build(out)
    _check_axis(axis, 1)
    return other.build(_batch.compute(indicator, other.series()))


def _columns(indicator, matrix, threads, labels=None):
    """Each column of a Fortran-ordered float32 matrix, in one call."""
    out = np.empty(matrix.shape, dtype=np.float32, order="F")
    refused = indicator.columns(matrix, out, threads)
    if refused is not None:
        column, bar = refused
        name = column if labels is None else repr(labels[column])
        raise _batch.gap_error(f"bar {bar} of column {name}")
    return out


def _matrix(indicator, values, threads, axis=None):
    """A 2-D array: a series per column (bars down the rows; axis=1: a
    series per row), in one call."""
    array = np.asarray(values)
    if array.dtype.kind not in "iuf":
        raise TypeError(f"values must be numeric (ints or floats), got dtype {array.dtype}")
    if axis is None and array.shape[0] == 1 and array.shape[1] > 1:
        raise ValueError(f"values has shape {array.shape}: a row, which as a series per column "
                         f"is {array.shape[1]} series of one bar each; pass a 1-D array for "
                         f"one series, axis=1 for a series per row, or axis=0 if you mean it")
    if _check_axis(axis, 2) == 1:
        return _matrix(indicator, array.T, threads, 0).T
    if array.shape[0] > _batch._INT32_MAX:
        raise ValueError(f"values has {array.shape[0]} bars; the library takes at most 2**31 - 1")
    return _columns(indicator, _batch.float32_array(array), threads)


def _masked(indicator, values):
    """A masked array's masked bars are gaps; the result is masked where a
    bar has no value (gaps and the bars before the first value)."""
    series = _batch.as_float32(values)
    out = _batch.compute(indicator, series)
    none = np.isnan(series) if indicator.gaps != "propagate" else np.zeros(out.shape, bool)
    kept = np.flatnonzero(~none)
    none[kept[:indicator.first]] = True
    return np.ma.MaskedArray(out, mask=none)


_ARGUMENTS = """
    values: a 1-D array-like of ints or floats (a masked array's masked
    bars are gaps), a 2-D one with a series per column, a pandas Series, or
    a DataFrame with one series per column (the wide layout: one column per
    ticker), oldest bar first; rounded to float32 as a host would pass it.
    pandas' nullable dtypes (Float64, Int64, ...) are numbers, pd.NA a gap.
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
    long frame's groups) at once, in one native call that releases the GIL;
    None (default) lets the call decide from the work: one thread for short
    columns, up to the cores for long ones; 1 runs them one after the other.
    The result is the same, bit for bit.
    by, order, column: for a long DataFrame (one row per ticker and bar):
    the column of tickers, the column that orders each ticker's bars (dates;
    None keeps the rows' order) and the column of prices. Each ticker is
    computed on its own, its rows in `order`, which need not be sorted; two
    rows of one ticker with the same `order` value, or a row without one, is
    a ValueError. An `order` column of text is read as dates by the rules of
    price files (2024-01-02, Jan 2 2024, 01/02/2024, ...), never sorted as
    strings; text that does not read so is a ValueError.

    axis: for 2-D values (an array, a DataFrame, an xarray DataArray, whose
    dimension names work too), 0 (default) for a series per column, 1 for a
    series per row. A 1 x N array without axis= is refused: as a series per
    column it would be N series of one bar.

    Also taken, each with nulls as gaps and each optional: pandas' pyarrow
    dtypes (float[pyarrow], double[pyarrow], ...), polars Series and
    DataFrames, pyarrow arrays and chunked arrays, xarray DataArrays.

    Returns a new float32 array (2-D for 2-D values; for a masked array, a
    masked array masked where a bar has no value); for a Series, a Series on
    the same index with the same name; for a DataFrame, a DataFrame of the
    same shape, index and columns, each column computed on its own; with
    by=, a Series named `column` on the frame's index; for polars, pyarrow
    and xarray input the same kind of object (a polars Series of the same
    name, fit for with_columns; an xarray DataArray with the input's
    coordinates and name).
"""


def avg_vel(values, length, smooth, *, empty=_NAN, gaps="skip", seed="value", threads=None,
            by=None, order=None, column=None, axis=None):
    if by is None and threads is None and axis is None:
        # A float32 vector straight to the native module, checks included.
        out = _fast(0, values, length, smooth, empty, gaps, seed)
        if out is not NotImplemented:
            return out
        if type(values) is _Series:
            out = _quick_series(0, values, length, smooth, empty, gaps, seed)
            if out is not NotImplemented:
                return out
    return run(_batch.velocity(length, smooth, empty, gaps, seed), values, threads, by, order,
               column, axis)


def avg_acc(values, length, smooth, *, empty=_NAN, gaps="skip", threads=None, by=None,
            order=None, column=None, axis=None):
    if by is None and threads is None and axis is None:
        out = _fast(1, values, length, smooth, empty, gaps, None)
        if out is not NotImplemented:
            return out
        if type(values) is _Series:
            out = _quick_series(1, values, length, smooth, empty, gaps, None)
            if out is not NotImplemented:
                return out
    return run(_batch.acceleration(length, smooth, empty, gaps), values, threads, by, order,
               column, axis)


def _both(series, length, smooth, empty, gaps, seed, where):
    """Velocity and acceleration of one float32 series, in one pass."""
    result = _zarn.vel_acc(series, length, smooth, empty, gaps, seed)
    if isinstance(result, int):
        raise _batch.gap_error(where(result))
    return result


def avg_vel_acc(values, length, smooth, *, empty=_NAN, gaps="skip", seed="value", threads=None,
                by=None, order=None, column=None):
    """Both indicators in one pass (the velocity computed once): a DataFrame
    with columns avg_vel and avg_acc on the input's index, the arguments
    those of avg_vel. For a long frame (by=) the rows are grouped and
    ordered once, for both; a Series or a 1-D array gives the two columns,
    a polars Series a polars DataFrame, an xarray DataArray a Dataset, a
    pyarrow array a Table; a DataFrame or 2-D array is refused (its columns
    are series already: call each function)."""
    indicators = (_batch.velocity(length, smooth, empty, gaps, seed),
                  _batch.acceleration(length, smooth, empty, gaps))
    threads = _batch.check_threads(threads)
    pandas = _batch._pandas()
    if by is not None:
        if pandas is None or not isinstance(values, pandas.DataFrame):
            raise TypeError(f"by= takes a DataFrame, not {type(values).__name__}")
        return _long(indicators, values, pandas, by, order, column, threads)
    if order is not None or column is not None:
        raise ValueError("order= and column= go with by=, for a long frame")
    wide = TypeError("avg_vel_acc takes one series (a Series or 1-D array) or a long frame with "
                     "by=; for a wide frame call avg_vel and avg_acc")
    other = _foreign.adapter(values)
    if other is not None:
        if other.frame:
            raise wide
        return other.build_both(*_both(other.series(), length, smooth, empty, gaps, seed,
                                       lambda j: f"bar {j}"))
    if pandas is None:
        raise TypeError("avg_vel_acc gives a DataFrame: it needs pandas")
    if isinstance(values, pandas.DataFrame) or np.ndim(values) == 2:
        raise wide
    if isinstance(values, pandas.Series):
        _check_time_order(values.index, pandas, "sort it first with sort_index()")
        index, where = values.index, _labelled(values.index)
        series = _series_values(values)
    else:
        index, where = None, lambda j: f"bar {j}"
        series = _batch.as_float32(values)
    velocity, acceleration = _both(series, length, smooth, empty, gaps, seed, where)
    return pandas.DataFrame({"avg_vel": velocity, "avg_acc": acceleration}, index=index)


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
