"""Bar-by-bar velocity and acceleration, bit for bit the batch results."""

import numbers

import numpy as np

from . import _batch, _native

_HUNDRED = np.float32(100.0)
_TWO = np.float32(2.0)
_ONE = np.float32(1.0)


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
            self._in_pointer = self._window.ctypes.data_as(_native.float_pointer)
            self._out_pointer = self._out.ctypes.data_as(_native.float_pointer)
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
    def __init__(self, length, smooth, empty):
        self._length = _batch.check_length(length)
        self._smooth = _batch.check_smooth(smooth)
        empty = _batch.check_empty(empty)
        self._empty = np.uint32(_native.EMPTY_VALUE_BITS).view(np.float32) if empty is None \
            else empty
        self._velocity = _SmoothedSlope(self._length, self._smooth)
        self._bars = 0

    @property
    def length(self):
        return self._length

    @property
    def smooth(self):
        return self._smooth

    @property
    def bars(self):
        """How many values have been fed."""
        return self._bars

    def update(self, value):
        """Feeds the next bar's value (rounded to float32) and returns this
        bar's result as a numpy.float32: `empty` while the bar has none."""
        value = _bar_value(value)
        self._bars += 1
        # Overflow, 0 / 0 and infinities are results here, as in the library.
        with np.errstate(all="ignore"):
            return self._next(value)

    def __repr__(self):
        return f"{type(self).__name__}(length={self._length}, smooth={self._smooth})"


class VelocityStream(_Stream):
    """avg_vel one bar at a time: update(value) returns the value avg_vel
    gives this bar of the whole series. Keeps the last length + 1 values.

    VelocityStream(length, smooth, *, empty=numpy.nan) checks its arguments
    as avg_vel does (ValueError for a length outside [0, 2**30))."""

    def __init__(self, length, smooth, *, empty=np.nan):
        super().__init__(length, smooth, empty)
        self._divisor = np.float32(self._length)

    def _next(self, value):
        e = self._velocity.push(value)
        if e is None:
            return self._empty
        if self._bars == self._length + 1:
            return e  # the seed, unscaled
        return ((_HUNDRED * e) / self._divisor) * _TWO


class AccelerationStream(_Stream):
    """avg_acc one bar at a time: update(value) returns the value avg_acc
    gives this bar of the whole series. Keeps the last length + 1 values and
    the last length + 1 smoothed velocities.

    AccelerationStream(length, smooth, *, empty=numpy.nan) checks its
    arguments as avg_acc does."""

    def __init__(self, length, smooth, *, empty=np.nan):
        super().__init__(length, smooth, empty)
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
