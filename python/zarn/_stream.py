"""Bar-by-bar velocity and acceleration, bit for bit the batch results. The
state, the gap policy and the arithmetic of each bar are the engine's
(zarn_engine.h), compiled into the native module."""

from __future__ import annotations

from typing import TYPE_CHECKING

from . import _batch, _zarn

if TYPE_CHECKING:
    import numpy as np
    import numpy.typing as npt

StreamBusyError = _zarn.StreamBusyError

_MANY = "one-dimensional (the bars to feed, in turn)"


class VelocityStream(_zarn.VelocityStream):
    """avg_vel one bar at a time: update(value) returns the value avg_vel
    gives this bar of the whole series, as a numpy.float32. Keeps the last
    length + 1 values.

    VelocityStream(length, smooth, *, empty=numpy.nan, gaps="skip",
    seed="value") takes the arguments of avg_vel and checks them as it does
    (length a whole number in 1 ... 2**30 - 1, smooth in 1 ... 2**31 - 1).
    A NaN is a gap: with gaps="skip" update returns `empty` and leaves the
    state as it was, with "error" it raises ValueError, with "propagate" it
    is a number. A value that is not a real number is a TypeError, one too
    large for a float a ValueError.

    preview(value) gives what update(value) would, leaving the stream as it
    was (a bar still forming). to_bytes() saves the state in the format
    every zarn binding reads, VelocityStream.from_bytes(data) loads it; a
    stream pickles as those bytes. copy.copy gives an independent copy,
    reset() starts again, bars counts the bars that entered the
    computation.

    A stream takes one thread at a time: a call while another thread's
    update_many runs on it raises StreamBusyError (a RuntimeError)."""

    __slots__ = ()

    def update_many(self, values: npt.ArrayLike) -> npt.NDArray[np.float32]:
        """update() for each of values in turn; their results as a float32
        array. With gaps="error" a gap among values raises before any of them
        is fed."""
        return self._update_many(_batch.as_float32(values, shapes=_MANY))


class AccelerationStream(_zarn.AccelerationStream):
    """avg_acc one bar at a time: update(value) returns the value avg_acc
    gives this bar of the whole series. Keeps the last length + 1 values and
    the last length + 1 smoothed velocities.

    AccelerationStream(length, smooth, *, empty=numpy.nan, gaps="skip")
    takes the arguments of avg_acc and checks them as it does; gaps,
    preview, to_bytes / from_bytes, pickling, copying, reset() and threads
    as for VelocityStream."""

    __slots__ = ()

    def update_many(self, values: npt.ArrayLike) -> npt.NDArray[np.float32]:
        """update() for each of values in turn; their results as a float32
        array, as VelocityStream.update_many."""
        return self._update_many(_batch.as_float32(values, shapes=_MANY))
