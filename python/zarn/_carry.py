"""One series (or one per ticker) split in time pieces, computed piece by
piece with the bits of one call on the whole series.

The slopes of a bar look back `length` bars, so a piece needs only the last
`length` values before it; the smoothing carries one value from the first
bar to the last, so a piece needs the state the piece before it ended in.
Both are small and passed along a chain of pieces:

    prepare(piece)                 -> big: per group, the kept bars and the
                                      slopes whose look-back is in the piece
                                      (parallel: every piece at once);
                                      small: counts, the first and last
                                      `length` kept values, the first gap
    carry_values(before, small)    -> per group: bars before the next piece,
                                      its look-back values (sequential, tiny)
    first_slopes(small, before)    -> the slopes of the piece's first bars,
                                      whose look-back is in earlier pieces
    carry_state(state, big, first) -> per group: the smoothing's state after
                                      the piece and its last `length`
                                      smoothed values (sequential, a
                                      multiply-add a bar, on the worker that
                                      holds the piece's slopes)
    finish(big, first, state)      -> the piece's velocity and acceleration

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


def prepare(piece, settings, by, column):
    """(big, small): per group, the piece's kept bars, where they go and the
    slopes of those whose look-back lies within the piece (big, stays on its
    worker); and the counts, the first and last length kept values and the
    first gap (small, passed along). The piece itself is not kept."""
    _check_time_order(piece)
    values = _values(piece, column)
    length = settings.length
    big, small = {}, {}
    for group, rows in _groups(piece, by):
        x = values[rows]
        gap = np.isnan(x) if settings.gaps != "propagate" else np.zeros(x.size, bool)
        kept = x[~gap]
        inner = _zarn.slopes(kept, length, length) if kept.size > length else _EMPTY
        first_gap = int(np.argmax(gap)) if gap.any() else -1
        label = piece.index[rows[first_gap]] if first_gap >= 0 else None
        whole = by is None and not gap.any()
        big[group] = (None if by is None else rows, None if whole else ~gap, inner)
        small[group] = (x.size, kept.size, kept[:length].copy(), kept[-length:].copy(),
                        first_gap, label)
    return {"groups": big, "index": piece.index, "size": len(piece)}, small


def _gap_error(group, by, bar, label):
    where = f"bar {bar} (label {label!r})" if by is None else \
        f"bar {bar} of {by} {group!r} (row label {label!r})"
    return _batch.gap_error(where)


def carry_values(before, last_small, settings):
    """The counts and look-back values before the next piece, from those
    before the last piece and its summary."""
    out = dict(before)
    for group, (rows, kept, _, tail, _, _) in last_small.items():
        rows_before, kept_before, lookback = before.get(group, (0, 0, _EMPTY))
        lookback = np.concatenate([lookback, tail])[-settings.length:]
        out[group] = (rows_before + rows, kept_before + kept, lookback)
    return out


def first_slopes(small, before, settings, by):
    """Per group: the global index of the piece's first kept bar and the
    slopes of its first kept bars, whose look-back reaches into the pieces
    before; refuses the piece's first gap under gaps="error"."""
    length = settings.length
    out = {}
    for group, (rows, kept, head, _, first_gap, label) in small.items():
        rows_before, kept_before, lookback = before.get(group, (0, 0, _EMPTY))
        if settings.gaps == "error" and first_gap >= 0:
            raise _gap_error(group, by, rows_before + first_gap, label)
        extended = _vector(np.concatenate([lookback, head]))
        start = kept_before - lookback.size  # global index of extended[0]
        begin = max(lookback.size, length - start)
        s = _zarn.slopes(extended, begin, length) if begin < extended.size else _EMPTY
        out[group] = (kept_before, s)
    return out


def _slopes(big, first, group):
    _, _, inner = big["groups"][group]
    kept_before, head = first[group]
    return kept_before, (np.concatenate([head, inner]) if inner.size else head)


def carry_state(state, last_big, last_first, settings):
    """The smoothing's state after the last piece: (seeded, e, the last
    length smoothed values) per group."""
    out = dict(state)
    for group in last_big["groups"]:
        _, s = _slopes(last_big, last_first, group)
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


def finish(big, first, state, settings, what, name=None):
    """The piece's results: a Series (what "vel" or "acc") or a frame of both
    ("both"), on the piece's index."""
    import pandas as pd

    length, first_acc = settings.length, 2 * settings.length + 1
    size = big["size"]
    velocity = np.full(size, settings.fill, dtype=np.float32)
    acceleration = np.full(size, settings.fill, dtype=np.float32)
    for group, (rows, kept, _) in big["groups"].items():
        kept_before, s = _slopes(big, first, group)
        seeded, e, tail = state.get(group, (False, 0.0, _EMPTY))
        n = (size if rows is None else rows.size) if kept is None else int(kept.sum())
        vel = np.full(n, settings.fill, dtype=np.float32)
        acc = np.full(n, settings.fill, dtype=np.float32)
        if s.size:
            v, _ = _zarn.smooth(_vector(s), settings.smooth, seeded, e)
            offset = n - s.size  # kept bars before global index length
            first_v = kept_before + offset  # global index of v[0]
            with np.errstate(all="ignore"):
                scaled = _canonical(((_HUNDRED * v) / np.float32(length)) * _TWO)
            if first_v == length:  # the seed, unscaled
                scaled[0] = settings.fill if settings.seed == "empty" else _canonical(v[:1])[0]
            vel[offset:] = scaled
            extended = _vector(np.concatenate([tail, v]))
            v_start = first_v - tail.size  # global index of extended[0]
            begin = max(length, first_acc - v_start)
            if begin < extended.size:
                a = _zarn.slopes(extended, begin, length)
                with np.errstate(all="ignore"):
                    acc[n - a.size:] = _canonical(_HUNDRED * a)
        where = (slice(None) if rows is None else rows) if kept is None else \
            (np.flatnonzero(kept) if rows is None else rows[kept])
        velocity[where] = vel
        acceleration[where] = acc
    index = big["index"]
    if what == "both":
        return pd.DataFrame({"avg_vel": velocity, "avg_acc": acceleration}, index=index)
    return pd.Series(velocity if what == "vel" else acceleration, index=index, name=name)
