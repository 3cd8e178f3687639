"""Bar-by-bar velocity and acceleration, bit for bit the batch results. The
state and the arithmetic of each bar are in the native module."""

import numpy as np

from . import _batch, _zarn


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
    large for a float a ValueError. A stream can be copied (copy.copy,
    independent of the original) and pickled, and reset() starts it again;
    bars counts the bars that entered the computation."""

    __slots__ = ()

    def update_many(self, values):
        """update() for each of values in turn; their results as a float32
        array. With gaps="error" a gap among values raises before any of them
        is fed."""
        return self._update_many(_batch.as_float32(values))


class AccelerationStream(_zarn.AccelerationStream):
    """avg_acc one bar at a time: update(value) returns the value avg_acc
    gives this bar of the whole series. Keeps the last length + 1 values and
    the last length + 1 smoothed velocities.

    AccelerationStream(length, smooth, *, empty=numpy.nan, gaps="skip")
    takes the arguments of avg_acc and checks them as it does; gaps, copy,
    pickle and reset() as for VelocityStream."""

    __slots__ = ()

    def update_many(self, values):
        """update() for each of values in turn; their results as a float32
        array, as VelocityStream.update_many."""
        return self._update_many(_batch.as_float32(values))


# The streams' pickles name these classes; np is kept for their docstrings.
_ = np
