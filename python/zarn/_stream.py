"""Bar-by-bar velocity and acceleration, bit for bit the batch results."""

import copy
import numbers

import numpy as np

from . import _batch, _native

_HUNDRED = np.float32(100.0)
_TWO = np.float32(2.0)
_ONE = np.float32(1.0)
# The one NaN the library writes, whatever NaN the arithmetic made.
_NAN = np.array(0x7FC00000, dtype=np.uint32).view(np.float32)[()]


class _Slope:
    """The last length + 1 values of a series and the unsmoothed mean slope
    of the newest, which the library's own velocity computes (smooth 1)."""

    def __init__(self, length):
        self._length = length
        self._size = length + 1
        # Grown while filling, so a huge length costs only the bars fed.
        self._window = np.empty(min(self._size, 64), dtype=np.float32)
        self._filled = 0
        self._out = None

    def __getstate__(self):
        # The pointers are into this object's own arrays; a copy makes its own.
        return {k: v for k, v in self.__dict__.items() if not k.endswith("_pointer")}

    def __setstate__(self, state):
        self.__dict__.update(state)
        if self._out is not None:
            self._point()

    def _point(self):
        self._in_pointer = self._window.ctypes.data_as(_native.float_pointer)
        self._out_pointer = self._out.ctypes.data_as(_native.float_pointer)

    def push(self, value):
        """Adds the newest value; True once the window is full."""
        if self._filled < self._size:
            if self._filled == self._window.shape[0]:
                grown = np.empty(min(self._size, 2 * self._filled), dtype=np.float32)
                grown[:self._filled] = self._window
                self._window = grown
            self._window[self._filled] = value
            self._filled += 1
            if self._filled < self._size:
                return False
            self._out = np.empty(self._size, dtype=np.float32)
            self._point()
            return True
        # Oldest first and contiguous, as the library reads it; the shift
        # costs no more than the slope itself.
        self._window[:-1] = self._window[1:]
        self._window[-1] = value
        return True

    def slope(self):
        _native.avg_vel_function(self._in_pointer, self._length, 1, self._size,
                                 self._out_pointer)
        return self._out[self._length]


class _SmoothedSlope:
    """The smoothed, unscaled velocity e of the newest bar, None before bar
    length: the seed at bar length, then e = slope * alpha + (1 - alpha) * e."""

    def __init__(self, length, smooth):
        self._slope = _Slope(length)
        with np.errstate(all="ignore"):  # smooth -1 makes alpha infinite, as in the library
            self._alpha = _TWO / (np.float32(smooth) + _ONE)
        self._e = None

    def push(self, value):
        if not self._slope.push(value):
            return None
        slope = self._slope.slope()
        if self._e is None:
            self._e = slope
        else:
            t1 = slope * self._alpha
            t2 = _ONE - self._alpha
            t3 = t2 * self._e
            self._e = t1 + t3
        return self._e


def _bar_value(value):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"value must be a real number, not {type(value).__name__}")
    with np.errstate(over="ignore"):
        return np.float32(value)


class _Stream:
    def __init__(self, length, smooth, empty, gaps):
        self._length = _batch.check_length(length)
        self._smooth = _batch.check_smooth(smooth)
        empty = _batch.check_empty(empty)
        self._empty = _batch.MARKER if empty is None else empty
        self._gaps = _batch.check_gaps(gaps)
        self.reset()

    def reset(self):
        """Back to the state before the first bar, with the same arguments."""
        self._velocity = _SmoothedSlope(self._length, self._smooth)
        self._bars = 0

    def __copy__(self):
        # A shallow copy would share the windows: every copy is independent.
        return copy.deepcopy(self)

    @property
    def length(self):
        return self._length

    @property
    def smooth(self):
        return self._smooth

    @property
    def gaps(self):
        return self._gaps

    @property
    def bars(self):
        """How many bars have entered the computation (gaps skipped are not)."""
        return self._bars

    def update(self, value):
        """Feeds the next bar's value (rounded to float32) and returns this
        bar's result as a numpy.float32: `empty` while the bar has none.
        A NaN is a gap: with gaps="skip" it returns `empty` and leaves the
        state as it was, with "error" it raises ValueError, with "propagate"
        it is a number."""
        return self._feed(_bar_value(value))

    def update_many(self, values):
        """update() for each of values in turn; their results as a float32
        array. With gaps="error" a gap among values raises before any of them
        is fed."""
        values = _batch.as_float32(values)
        if self._gaps == "error":
            gap = np.isnan(values)
            if gap.any():
                self._gap_error(int(np.argmax(gap)))
        out = np.empty_like(values)
        for j, value in enumerate(values):
            out[j] = self._feed(value)
        return out

    def _gap_error(self, offset=0):
        raise ValueError(f"gap (NaN) at bar {self._bars + offset} of the stream; pass "
                         f"gaps='skip' to leave gaps out, or gaps='propagate'")

    def _feed(self, value):
        if value != value and self._gaps != "propagate":
            if self._gaps == "error":
                self._gap_error()
            return self._empty
        self._bars += 1
        # Overflow, 0 / 0 and infinities are results here, as in the library.
        with np.errstate(all="ignore"):
            result = self._next(value)
        return _NAN if result != result else result

    def __repr__(self):
        return (f"{type(self).__name__}(length={self._length}, smooth={self._smooth}, "
                f"gaps={self._gaps!r})")


class VelocityStream(_Stream):
    """avg_vel one bar at a time: update(value) returns the value avg_vel
    gives this bar of the whole series. Keeps the last length + 1 values.

    VelocityStream(length, smooth, *, empty=numpy.nan, gaps="skip",
    seed="value") takes the arguments of avg_vel and checks them as it does
    (length a whole number in 1 ... 2**30 - 1, smooth in 1 ... 2**31 - 1).
    A stream can be copied (copy.copy, independent of the original) and
    pickled, and reset() starts it again."""

    def __init__(self, length, smooth, *, empty=np.nan, gaps="skip", seed="value"):
        super().__init__(length, smooth, empty, gaps)
        self._divisor = np.float32(self._length)
        self._seed_empty = _batch.check_seed(seed) == "empty"

    def _next(self, value):
        e = self._velocity.push(value)
        if e is None:
            return self._empty
        if self._bars == self._length + 1:
            return self._empty if self._seed_empty else e  # the seed, unscaled
        return ((_HUNDRED * e) / self._divisor) * _TWO


class AccelerationStream(_Stream):
    """avg_acc one bar at a time: update(value) returns the value avg_acc
    gives this bar of the whole series. Keeps the last length + 1 values and
    the last length + 1 smoothed velocities.

    AccelerationStream(length, smooth, *, empty=numpy.nan, gaps="skip")
    takes the arguments of avg_acc and checks them as it does; copy, pickle
    and reset() as for VelocityStream."""

    def __init__(self, length, smooth, *, empty=np.nan, gaps="skip"):
        super().__init__(length, smooth, empty, gaps)

    def reset(self):
        super().reset()
        self._velocity_slope = _Slope(self._length)

    def _next(self, value):
        e = self._velocity.push(value)
        if e is None:
            return self._empty
        # The window of velocities fills at bar 2 * length, still holding the
        # unsmoothed seed; from the next bar on it holds smoothed bars only.
        if not self._velocity_slope.push(e) or self._bars <= 2 * self._length + 1:
            return self._empty
        return _HUNDRED * self._velocity_slope.slope()
