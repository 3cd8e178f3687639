"""One series (or one per ticker) split in time pieces, computed piece by
piece with the bits of one call on the whole series.

The slopes of a bar look back `length` bars, so a piece needs only the last
`length` values before it; the smoothing carries one value from the first
bar to the last, so a piece needs the state the piece before it ended in.
Both are small and passed along a chain of pieces:

    prepare(piece)        -> big: per group, the kept bars and the slopes whose
                             look-back is in the piece (parallel: every piece
                             at once, and it stays on its worker); small: the
                             counts, the first and last `length` kept values,
                             the first gap, and the smoothing's speculation
    carry(state, small)   -> per group, the state after the piece: counts, the
                             last `length` values and smoothed values, the
                             smoothing's last value (sequential, from the small
                             part alone)
    finish(big, small, state) -> the piece's velocity and acceleration

carry_all steps the chain over several pieces at once, and finish_from
carries a state the last few pieces itself before finishing, so that a
scheduler's chain has one task per block of pieces.

The speculation: each step of the smoothing is monotone in the value before
it, so from any finite state the trajectory over a piece's slopes lies
between those from -FLT_MAX and +FLT_MAX; where these two meet (the same
bits), every trajectory has met them, and from there on it is theirs. A
piece computes that common trajectory at once, and the chain needs only
the slopes before the meeting point (typically a few hundred) to carry the
true state across the piece.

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


class COLUMNS:
    """by= for a wide frame: every column is a group, keyed (position, name).
    (A class, so that it is itself again after pickling.)"""


def _group_values(piece, by, column):
    """(group, row positions in the piece or None for all, float32 values)."""
    if by is COLUMNS:
        return [((i, name), None, _batch.as_float32(piece.iloc[:, i], what=f"column {name!r}"))
                for i, name in enumerate(piece.columns)]
    values = _values(piece, column)
    if by is None:
        return [(None, None, values)]
    return [(group, rows, values[rows]) for group, rows in _groups(piece, by)]


def prepare(piece, settings, by, column):
    """(big, small): per group, the piece's kept bars, where they go and the
    slopes whose look-back lies within the piece (big: stays on its worker);
    and what the chain needs to carry the state across the piece (small)."""
    _check_time_order(piece)
    length, smooth = settings.length, settings.smooth
    big, small = {}, {}
    for group, rows, x in _group_values(piece, by, column):
        gap = np.isnan(x) if settings.gaps != "propagate" else None
        if gap is not None and not gap.any():
            gap = None
        kept = x if gap is None else x[~gap]
        inner = _zarn.slopes(_vector(kept), length, length) if kept.size > length else _EMPTY
        first_gap = -1 if gap is None else int(np.argmax(gap))
        label = None if first_gap < 0 else \
            piece.index[first_gap if rows is None else rows[first_gap]]
        big[group] = (rows, None if gap is None else ~gap, inner)
        # The smoothing over the inner slopes from any finite state is one
        # trajectory from where the ones from -FLT_MAX and +FLT_MAX meet on:
        # the chain needs the slopes before that (all of them when they do
        # not meet, or when some are not finite), and that trajectory's end.
        finite = bool(np.isfinite(inner).all())
        met, _ = _zarn.meet(inner, smooth) if finite and inner.size else (-1, 0.0)
        common, common_end = _zarn.smooth(inner, smooth, True, 0.0)
        seeded, seeded_end = _zarn.smooth(inner, smooth, False, 0.0)
        small[group] = {
            "rows": x.size, "kept": kept.size, "head": kept[:length].copy(),
            "tail": kept[-length:].copy(), "first_gap": first_gap, "label": label,
            "inner": inner.size, "finite": finite,
            "before_met": inner[:met + 1].copy() if met >= 0 else inner.copy(),
            "common_end": common_end, "common_tail": common[-length:].copy(),
            "seed_end": seeded_end, "seed_tail": seeded[-length:].copy()}
        del common, seeded
    return {"groups": big, "index": piece.index, "size": len(piece),
            "columns": piece.columns if by is COLUMNS else None}, small


def _gap_error(group, by, bar, label):
    if by is None:
        where = f"bar {bar} (label {label!r})"
    elif by is COLUMNS:
        where = f"bar {bar} (label {label!r}) of column {group[1]!r}"
    else:
        where = f"bar {bar} of {by} {group!r} (row label {label!r})"
    return _batch.gap_error(where)


def _head_slopes(info, carried, length):
    """The slopes of a piece's first kept bars, whose look-back reaches into
    the pieces before."""
    rows_before, kept_before, lookback = carried[:3]
    extended = _vector(np.concatenate([lookback, info["head"]]))
    start = kept_before - lookback.size  # global index of extended[0]
    begin = max(lookback.size, length - start)
    return _zarn.slopes(extended, begin, length) if begin < extended.size else _EMPTY


_START = (0, 0, _EMPTY, False, 0.0, _EMPTY)


def carry(state, small, settings, by):
    """The state after a piece, per group: (rows, kept bars, the last length
    kept values, seeded, the smoothing's last value, the last length smoothed
    values), from the state before it and its small part alone."""
    length, smooth = settings.length, settings.smooth
    keep = np.float32(1.0) - np.float32(2.0) / (np.float32(smooth) + np.float32(1.0))
    out = dict(state)
    for group, info in small.items():
        carried = state.get(group, _START)
        rows_before, kept_before, lookback, seeded, e, vtail = carried
        if settings.gaps == "error" and info["first_gap"] >= 0:
            raise _gap_error(group, by, rows_before + info["first_gap"], info["label"])
        head = _head_slopes(info, carried, length)
        pieces = [vtail]
        if head.size:
            v, e = _zarn.smooth(_vector(head), smooth, seeded, e)
            seeded = True
            pieces.append(v)
        m = info["inner"]
        if m:
            run = min(length, m)
            if not seeded:  # the piece holds the series' first slope
                e, last = info["seed_end"], info["seed_tail"]
            elif np.isnan(e):
                last = np.full(run, _NAN)
            elif np.isinf(e) and info["finite"]:
                e = e if keep > 0 else _NAN  # 0 * inf
                last = np.full(run, e, dtype=np.float32)
            else:
                before_met = info["before_met"]
                v, end = _zarn.smooth(_vector(before_met), smooth, True, e)
                if before_met.size == m:
                    e, last = end, v
                else:  # met: from there on the common trajectory
                    rest = m - before_met.size
                    e = info["common_end"]
                    last = np.concatenate([v, info["common_tail"][-rest:]]) if rest < length \
                        else info["common_tail"]
            seeded = True
            pieces.append(last)
        vtail = np.concatenate(pieces)[-length:] if len(pieces) > 1 else vtail
        lookback = np.concatenate([lookback, info["tail"]])[-length:]
        out[group] = (rows_before + info["rows"], kept_before + info["kept"], lookback, seeded,
                      e, vtail)
    return out


def carry_all(state, settings, by, *smalls):
    """The state after several pieces in a row, from the state before the
    first."""
    for small in smalls:
        state = carry(state, small, settings, by)
    return state


def _vector(a):
    # Contiguous and aligned, as the native module takes it (an array that
    # came from another process may be neither).
    return np.require(a, dtype=np.float32, requirements=["C", "A"])


def _canonical(y):
    y[np.isnan(y)] = _NAN
    return y


def _scaled(y, *factors):
    """y times and divided by the factors in turn, in float32 and in place
    (the steps of one expression, without its temporaries)."""
    with np.errstate(all="ignore"):
        for op, factor in factors:
            op(y, factor, out=y)
    return _canonical(y)


def finish(big, small, state, settings, by, what, name=None):
    """The piece's results: a Series (what "vel" or "acc") or a frame of both
    ("both"), on the piece's index. Written in place where they can be: the
    piece's big part is held while this runs, so every copy here is a
    partition's worth more on the worker."""
    import pandas as pd

    length, first_acc = settings.length, 2 * settings.length + 1
    size = big["size"]
    wanted = ("vel", "acc") if what == "both" else (what,)
    columns = big["columns"]
    out = np.full((len(wanted) if columns is None else len(columns), size), settings.fill,
                  dtype=np.float32)
    velocity = out[0] if "vel" in wanted else None
    acceleration = out[-1] if "acc" in wanted else None
    for group, (rows, kept, inner) in big["groups"].items():
        if columns is not None:  # a row of out per column
            velocity = out[group[0]] if what == "vel" else None
            acceleration = out[group[0]] if what == "acc" else None
        carried = state.get(group, _START)
        _, kept_before, _, seeded, e, tail = carried
        info = small[group]
        if settings.gaps == "error" and info["first_gap"] >= 0:
            raise _gap_error(group, by, carried[0] + info["first_gap"], info["label"])
        head = _head_slopes(info, carried, length)
        count = head.size + inner.size
        if not count:
            continue
        n = info["kept"]
        whole = rows is None and kept is None
        # The smoothed values after the carried tail, smoothed as one run
        # over the head's slopes and then the inner ones.
        extended = np.empty(tail.size + count, dtype=np.float32)
        extended[:tail.size] = tail
        v = extended[tail.size:]
        if head.size:
            v[:head.size], e = _zarn.smooth(_vector(head), settings.smooth, seeded, e)
            seeded = True
        if inner.size:
            v[head.size:], _ = _zarn.smooth(_vector(inner), settings.smooth, seeded, e)
        offset = n - count  # kept bars before global index length
        first_v = kept_before + offset  # global index of v[0]
        if velocity is not None:
            vel = velocity if whole else np.full(n, settings.fill, dtype=np.float32)
            scaled = vel[offset:]
            scaled[:] = v
            _scaled(scaled, (np.multiply, _HUNDRED), (np.divide, np.float32(length)),
                    (np.multiply, _TWO))
            if first_v == length:  # the seed, unscaled
                scaled[0] = settings.fill if settings.seed == "empty" else _canonical(v[:1])[0]
            if not whole:
                velocity[_where(rows, kept)] = vel
        if acceleration is not None:
            acc = acceleration if whole else np.full(n, settings.fill, dtype=np.float32)
            v_start = first_v - tail.size  # global index of extended[0]
            begin = max(length, first_acc - v_start)
            if begin < extended.size:
                a = _zarn.slopes(_vector(extended), begin, length)
                acc[n - a.size:] = _scaled(a, (np.multiply, _HUNDRED))
                del a
            if not whole:
                acceleration[_where(rows, kept)] = acc
        del extended, v
    index = big["index"]
    if columns is not None:
        return pd.DataFrame(out.T, index=index, columns=columns, copy=False)
    if what == "both":
        return pd.DataFrame(out.T, index=index, columns=["avg_vel", "avg_acc"], copy=False)
    return pd.Series(out[0], index=index, name=name, copy=False)


def _where(rows, kept):
    """A group's kept bars, as positions in the piece."""
    return (slice(None) if rows is None else rows) if kept is None else \
        (np.flatnonzero(kept) if rows is None else rows[kept])


def finish_from(prepared, state, settings, by, what, name, *before):
    """finish on prepare's (big, small), from the state some pieces earlier
    and those pieces' small parts."""
    big, small = prepared
    return finish(big, small, carry_all(state, settings, by, *before), settings, by, what, name)
