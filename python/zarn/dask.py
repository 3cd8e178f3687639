"""avg_vel and avg_acc on Dask DataFrames, bit for bit the in-process results.

    import zarn.dask
    zarn.dask.avg_vel(ticks["price"], 14, 3)            # a series in time partitions
    zarn.dask.avg_vel_acc(ticks, 14, 3, by="ticker", column="price")
    zarn.dask.avg_vel(ddf, 14, 3, by="ticker", order="date", column="close")
    zarn.dask.avg_vel(wide_ddf, 14, 3)

All return lazy Dask collections: compute them on whatever scheduler Dask
uses, a distributed Client(address) included. The workers import zarn, so it
must be installed wherever they run.

Time layout (a Dask Series, or a long frame with by= and no order=,
partitioned along a sorted time index with known divisions, as tick data
stored a file per day is): each partition is computed in its own tasks.
The slopes of a bar look back `length` bars and the smoothing carries one
value from bar to bar, so a partition needs the last `length` values before
it and the smoothing's state at its start. Every partition first computes,
in the task that makes it, the slopes whose look-back lies within it and
the smoothing's common trajectory over them (the one every starting state
joins, see zarn._carry); a chain of small tasks then carries the state
across blocks of four partitions on those small parts
alone (sequential, a few hundred bars a partition); and every partition's
results are finished in parallel, each carrying the state itself from its
block's start. No task holds more than its partition (plus the look-back),
never the series.

Long layout with order= (a row per ticker and bar, partitioned any way):
Dask's own shuffle brings each ticker's rows into one partition; there the
in-process function orders them by `order` and computes each ticker, and a
second shuffle takes the results back to the rows and partitions they came
from.

Wide layout (a column per ticker, partitioned by time): every column is
carried across the partitions as a Series is, all the columns of a
partition in its tasks, so no column is ever held whole.
"""

import functools

import dask
import dask.dataframe as dd
import numpy as np
import pandas as pd

from . import _api, _batch, _carry

BOTH = ("avg_vel", "avg_acc")
_ROW = "_zarn_row"
_VALUE = "_zarn_value"
# Each partition numbers its rows from partition * 2**32 on, so the results
# can go back to it through Dask's range partitioning.
_PARTITION_ROWS = 2**32
# Partitions per step of the chain of states. A step costs a scheduler round
# trip; a partition waiting for its block's start holds its big part, and
# the order Dask gives the tasks prepares a block before finishing it: a
# few, so that neither the chain's latency nor a block piles up.
_STRIDE = 4


def _keyed(part, partition_info=None):
    number = partition_info["number"] if partition_info else 0
    out = part.copy()
    out[_ROW] = np.arange(len(part), dtype=np.int64) + number * _PARTITION_ROWS
    return out


def _long_partition(part, compute, by, order, column):
    values = compute(part, by=by, order=order, column=column)
    if isinstance(values, pd.DataFrame):  # both indicators
        return pd.DataFrame({_ROW: part[_ROW].to_numpy(), **{c: values[c].to_numpy()
                                                              for c in BOTH}}, index=part.index)
    return pd.DataFrame({_ROW: part[_ROW].to_numpy(), _VALUE: values.to_numpy()},
                        index=part.index)


def _realign(part, results, name):
    # Rows come back sorted by their number, which is their order in `part`.
    if len(results) != len(part):
        raise RuntimeError(f"{len(results)} results for a partition of {len(part)} rows")
    if name is None:
        return pd.DataFrame({c: results[c].to_numpy() for c in BOTH}, index=part.index)
    return pd.Series(results[_VALUE].to_numpy(), index=part.index, name=name)


def _check_columns(ddf, names):
    missing = [n for n in names if n not in ddf.columns]
    if missing:
        raise ValueError(f"the frame has no column {missing[0]!r}; its columns are "
                         f"{', '.join(map(str, ddf.columns))}")


def _check_numeric(ddf, names):
    for name in names:
        dtype = ddf.dtypes[name]
        if (not pd.api.types.is_numeric_dtype(dtype)) or pd.api.types.is_bool_dtype(dtype):
            raise TypeError(f"column {name!r} must be numeric (ints or floats), got dtype {dtype}")


def _long(compute, ddf, by, order, column, settings, what):
    if column is None:
        raise ValueError("by= needs column=, the column of prices")
    names = [by, column] + ([] if order is None else [order])
    _check_columns(ddf, names)
    _check_numeric(ddf, [column])
    if order is None:
        if ddf.known_divisions:
            # Partitions that are time ranges holding every ticker: each
            # ticker carried from piece to piece, no shuffle.
            return _in_time(ddf[[by, column]], settings, by, column, what, column)
        raise ValueError("on Dask, by= needs order= (the shuffle does not keep the rows' "
                         "order), or a frame partitioned along its time index (known divisions)")
    rows = ddf[names]
    keyed = rows.map_partitions(_keyed, meta=_keyed(rows._meta))
    together = keyed.shuffle(on=by)
    values = {c: pd.Series(dtype=np.float32) for c in (BOTH if what == "both" else [_VALUE])}
    results = together.map_partitions(
        _long_partition, compute, by, order, column,
        meta=pd.DataFrame({_ROW: pd.Series(dtype=np.int64), **values}))
    n = ddf.npartitions
    divisions = [k * _PARTITION_ROWS for k in range(n)] + [n * _PARTITION_ROWS - 1]
    back = results.set_index(_ROW, divisions=divisions)
    name = None if what == "both" else column
    return dd.map_partitions(_realign, ddf[column], back, name, align_dataframes=False,
                             meta=_meta(ddf, what, column))


def _meta(ddf, what, name):
    if what == "both":
        return pd.DataFrame({c: pd.Series(dtype=np.float32) for c in BOTH},
                            index=ddf._meta.index)
    return pd.Series(dtype=np.float32, name=name, index=ddf._meta.index)


def _in_time(collection, settings, by, column, what, name, meta=None):
    """A series (or one per ticker) whose partitions are its time ranges, in
    order: each partition computed in its own tasks, the look-back values and
    the smoothing's state carried from one partition to the next (see
    zarn._carry)."""
    delayed = functools.partial(dask.delayed, pure=True)
    # Prepared in the task that makes the partition (a blockwise step fuses
    # with the collection's last one, a file's read say), so that the
    # partition's values are let go of as soon as they are made.
    prepared = collection.map_partitions(_carry.prepare, settings, by, column,
                                         meta=(None, object), enforce_metadata=False)
    parts = prepared.to_delayed(optimize_graph=True)
    small = [p[1] for p in parts]
    # The chain of states steps a block of partitions at a time, ahead of
    # the rest; a partition's task carries the state the last few steps from
    # its block's start itself. A chain step costs a scheduler round trip,
    # whose latency, one per partition, would let the big parts waiting for
    # their state pile up.
    stride = _STRIDE
    with dask.annotate(priority=2):
        anchors = [{}]
        for start in range(stride, len(parts), stride):
            anchors.append(delayed(_carry.carry_all)(anchors[-1], settings, by,
                                                     *small[start - stride:start]))
    # The results at the default priority, as what consumes them: ahead of
    # it they would pile up unconsumed.
    out = [delayed(_carry.finish_from)(parts[k], anchors[k // stride], settings, by, what, name,
                                       *small[k - k % stride:k])
           for k in range(len(parts))]
    meta = _meta(collection, what, name) if meta is None else meta
    return dd.from_delayed(out, meta=meta, divisions=collection.divisions, verify_meta=False)


def _wide(settings, ddf, what):
    """A frame of columns along time, each column carried from partition to
    partition as a Series is (the partitions in order), none held whole."""
    names = list(ddf.columns)
    _check_numeric(ddf, names)
    meta = pd.DataFrame({i: pd.Series(dtype=np.float32) for i in range(len(names))},
                        index=ddf._meta.index).set_axis(names, axis=1)
    return _in_time(ddf, settings, _carry.COLUMNS, None, what, None, meta)


def _run(compute, settings, ddf, by, order, column, what):
    if isinstance(ddf, dd.Series):
        if by is not None:
            raise TypeError("by= takes a Dask DataFrame, not a Series")
        if ddf.known_divisions:
            _check_numeric(ddf.to_frame(), [ddf.name if ddf.name is not None else 0])
            return _in_time(ddf, settings, None, None, what, ddf.name)
        if what == "both":
            raise ValueError("both indicators of a Dask Series need its divisions known "
                             "(partitioned along a sorted index)")
        return _wide(settings, ddf.to_frame(), what)[ddf.name]
    if not isinstance(ddf, dd.DataFrame):
        raise TypeError(f"zarn.dask takes a Dask DataFrame or Series, not {type(ddf).__name__}; "
                        f"for pandas or numpy, call zarn.avg_vel / zarn.avg_acc")
    if by is not None:
        return _long(compute, ddf, by, order, column, settings, what)
    if order is not None or column is not None:
        raise ValueError("order= and column= go with by=, for a long frame")
    if what == "both":
        raise TypeError("avg_vel_acc takes a Dask Series or a long frame (by=); for a wide "
                        "frame call avg_vel and avg_acc")
    return _wide(settings, ddf, what)


def avg_vel(ddf, length, smooth, *, empty=np.nan, gaps="skip", seed="value", threads=1,
            by=None, order=None, column=None):
    """zarn.avg_vel on a Dask DataFrame or Series: the same arguments and the
    same bits.

    - A Dask Series (a DataFrame's column) partitioned along a sorted index
      with known divisions, such as tick data in a partition per day: each
      partition computed in its own tasks, the look-back and the smoothing's
      state carried from one to the next; a Series partitioned as the input.
    - by= with order= (and column=), a long frame partitioned any way: Dask's
      shuffle gathers each ticker; a Dask Series aligned with ddf.
    - by= without order=, a long frame partitioned along its time index
      (known divisions), every ticker in every partition: each ticker carried
      across the partitions as a Series is, without a shuffle.
    - Otherwise a wide frame (its partitions time ranges, in order): a Dask
      DataFrame of the same columns and partitions, each column carried
      across the partitions as a Series is.
    threads: threads per task (1: a worker's own threads run tasks side by
    side). Arguments are checked here, data when computed."""
    settings = _carry.Settings(length, smooth, empty, gaps, seed)
    compute = functools.partial(_api.avg_vel, length=length, smooth=smooth, empty=empty,
                                gaps=gaps, seed=seed, threads=_batch.check_threads(threads))
    return _run(compute, settings, ddf, by, order, column, "vel")


def avg_acc(ddf, length, smooth, *, empty=np.nan, gaps="skip", threads=1, by=None, order=None,
            column=None):
    """zarn.avg_acc on a Dask DataFrame or Series, as avg_vel is."""
    settings = _carry.Settings(length, smooth, empty, gaps, "value")
    _batch.acceleration(length, smooth, empty, gaps)
    compute = functools.partial(_api.avg_acc, length=length, smooth=smooth, empty=empty,
                                gaps=gaps, threads=_batch.check_threads(threads))
    return _run(compute, settings, ddf, by, order, column, "acc")


def avg_vel_acc(ddf, length, smooth, *, empty=np.nan, gaps="skip", seed="value", threads=1,
                by=None, order=None, column=None):
    """Both indicators in one pass (one chain of partitions, or one shuffle):
    a Dask DataFrame with columns avg_vel and avg_acc, for a Dask Series
    partitioned along time or a long frame (by=), as avg_vel takes them."""
    settings = _carry.Settings(length, smooth, empty, gaps, seed)
    compute = functools.partial(_api.avg_vel_acc, length=length, smooth=smooth, empty=empty,
                                gaps=gaps, seed=seed, threads=_batch.check_threads(threads))
    return _run(compute, settings, ddf, by, order, column, "both")
