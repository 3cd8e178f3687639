"""One series (or one per ticker) split in time pieces, computed piece by
piece with the bits of one call on the whole series.

The slopes of a bar look back `length` bars, so a piece needs only the last
`length` values before it; the smoothing carries one value from the first
bar to the last, so a piece needs the state the piece before it ended in.
Both are small and passed along a chain of pieces:

    summary(piece)                -> per group: rows, bars kept, the last
                                     `length` values, the first gap
    carry_values(before, summary) -> per group: rows and bars before the next
                                     piece, its look-back values
    slopes(piece, before)         -> per group: the piece's mean slopes
                                     (parallel: every piece at once)
    carry_state(state, slopes)    -> per group: the smoothing's state after
                                     the piece and its last `length`
                                     smoothed values (sequential, cheap)
    finish(slopes, before, state) -> the piece's velocity and acceleration

Every step is exact: the slopes are the library's slope pass on the piece
and its look-back, the smoothing the library's recurrence from the carried
state, the scaling the library's operations in float32.
"""

import numpy as np

from . import _batch, _zarn

_NAN = np.uint32(0x7FC00000).view(np.float32)
_HUNDRED, _TWO = np.float32(100.0), np.float32(2.0)
_EMPTY = np.empty(0, dtype=np.float32)


class Settings:
    def __init__(self, length, smooth, empty, gaps, seed):
        _batch.velocity(length, smooth, empty, gaps, seed)  # checked as in process
        self.length, self.smooth, self.gaps, self.seed = int(length), int(smooth), gaps, seed
        self.fill = _batch.MARKER if empty is None else np.float32(empty)


def _groups(piece, by):
    """(group, row positions in the piece) in the piece's row order."""
    if by is None:
        return [(None, np.arange(len(piece)))]
    import pandas as pd

    codes, uniques = pd.factorize(piece[by], sort=False)
    if (codes < 0).any():
        row = piece.index[int(np.flatnonzero(codes < 0)[0])]
        raise ValueError(f"the group column {by!r} has no value at row {row!r}")
    order = np.argsort(codes, kind="stable")
    bounds = np.flatnonzero(np.diff(codes[order])) + 1
    return [(uniques[codes[rows[0]]], rows) for rows in np.split(order, bounds) if rows.size]


def _values(piece, column):
    series = piece if column is None else piece[column]
    return _batch.as_float32(series, what="values" if column is None else f"column {column!r}")


def _check_time_order(piece):
    if not piece.index.is_monotonic_increasing:
        raise ValueError("a piece's rows are not in time order: the collection must be sorted "
                         "along its index (its partitions time ranges, in order)")


def summary(piece, settings, by, column):
    _check_time_order(piece)
    values = _values(piece, column)
    out = {}
    for group, rows in _groups(piece, by):
        x = values[rows]
        gap = np.isnan(x) if settings.gaps != "propagate" else np.zeros(x.size, bool)
        kept = x[~gap]
        first_gap = int(np.argmax(gap)) if gap.any() else -1
        label = piece.index[rows[first_gap]] if first_gap >= 0 else None
        out[group] = (x.size, kept.size, kept[-settings.length:].copy(), first_gap, label)
    return out


def _gap_error(group, by, bar, label):
    where = f"bar {bar} (label {label!r})" if by is None else \
        f"bar {bar} of {by} {group!r} (row label {label!r})"
    return _batch.gap_error(where)


def carry_values(before, last_summary, settings, by):
    """The look-back and counts before the next piece, from those before the
    last piece and its summary; refuses the last piece's gap under "error"."""
    out = dict(before)
    for group, (rows, kept, tail, first_gap, label) in last_summary.items():
        rows_before, kept_before, lookback = before.get(group, (0, 0, _EMPTY))
        if settings.gaps == "error" and first_gap >= 0:
            raise _gap_error(group, by, rows_before + first_gap, label)
        lookback = np.concatenate([lookback, tail])[-settings.length:]
        out[group] = (rows_before + rows, kept_before + kept, lookback)
    return out


def slopes(piece, before, settings, by, column):
    """Per group: (row positions, kept mask, the global index of the first
    kept bar, the slopes of the kept bars from global index length on)."""
    _check_time_order(piece)
    values = _values(piece, column)
    length = settings.length
    out = {}
    for group, rows in _groups(piece, by):
        rows_before, kept_before, lookback = before.get(group, (0, 0, _EMPTY))
        x = values[rows]
        gap = np.isnan(x) if settings.gaps != "propagate" else np.zeros(x.size, bool)
        if settings.gaps == "error" and gap.any():
            j = int(np.argmax(gap))
            raise _gap_error(group, by, rows_before + j, piece.index[rows[j]])
        kept = x[~gap]
        extended = _vector(np.concatenate([lookback, kept]))
        start = kept_before - lookback.size  # global index of extended[0]
        begin = max(lookback.size, length - start)
        s = _zarn.slopes(extended, begin, length) if begin < extended.size else _EMPTY
        out[group] = (rows, ~gap, kept_before, s)
    return {"groups": out, "index": piece.index, "size": len(piece)}


def carry_state(state, last_slopes, settings):
    """The smoothing's state after the last piece: (seeded, e, the last
    length smoothed values) per group."""
    out = dict(state)
    for group, (_, _, _, s) in last_slopes["groups"].items():
        seeded, e, tail = state.get(group, (False, 0.0, _EMPTY))
        if s.size:
            v, e = _zarn.smooth(_vector(s), settings.smooth, seeded, e)
            tail = np.concatenate([tail, v])[-settings.length:]
            seeded = True
        out[group] = (seeded, e, tail)
    return out


def _vector(a):
    # Contiguous and aligned, as the native module takes it (an array that
    # came from another process may be neither).
    return np.require(a, dtype=np.float32, requirements=["C", "A"])


def _canonical(y):
    y[np.isnan(y)] = _NAN
    return y


def finish(piece_slopes, state, settings, what, name=None):
    """The piece's results: a Series (what "vel" or "acc") or a frame of both
    ("both"), on the piece's index."""
    import pandas as pd

    length, first_acc = settings.length, 2 * settings.length + 1
    size = piece_slopes["size"]
    velocity = np.full(size, settings.fill, dtype=np.float32)
    acceleration = np.full(size, settings.fill, dtype=np.float32)
    for group, (rows, kept, kept_before, s) in piece_slopes["groups"].items():
        seeded, e, tail = state.get(group, (False, 0.0, _EMPTY))
        n = int(kept.sum())
        vel = np.full(n, settings.fill, dtype=np.float32)
        acc = np.full(n, settings.fill, dtype=np.float32)
        if s.size:
            v, _ = _zarn.smooth(_vector(s), settings.smooth, seeded, e)
            offset = n - s.size  # kept bars before global index length
            first = kept_before + offset  # global index of v[0]
            with np.errstate(all="ignore"):
                scaled = _canonical(((_HUNDRED * v) / np.float32(length)) * _TWO)
            if first == length:  # the seed, unscaled
                scaled[0] = settings.fill if settings.seed == "empty" else _canonical(v[:1])[0]
            vel[offset:] = scaled
            extended = _vector(np.concatenate([tail, v]))
            v_start = first - tail.size  # global index of extended[0]
            begin = max(length, first_acc - v_start)
            if begin < extended.size:
                a = _zarn.slopes(extended, begin, length)
                with np.errstate(all="ignore"):
                    acc[n - a.size:] = _canonical(_HUNDRED * a)
        where = rows[kept]
        velocity[where] = vel
        acceleration[where] = acc
    index = piece_slopes["index"]
    if what == "both":
        return pd.DataFrame({"avg_vel": velocity, "avg_acc": acceleration}, index=index)
    return pd.Series(velocity if what == "vel" else acceleration, index=index, name=name)
