"""avg_vel and avg_acc over one series: argument checks, float32
conversion, the gap policy, the call, and the empty bars."""

import numbers
import sys

import numpy as np

from . import _native

MAX_LENGTH = 2**30 - 1  # the library forms 2 * Length + 1 in 32 bits
MAX_SMOOTH = 2**31 - 1
_INT32_MAX = 2**31 - 1
GAP_POLICIES = ("skip", "propagate", "error")
SEEDS = ("value", "empty")
MARKER = np.uint32(_native.EMPTY_VALUE_BITS).view(np.float32)


def _whole_number(value, name, largest):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be a whole number (int), not {type(value).__name__}")
    value = int(value)
    if not 1 <= value <= largest:
        raise ValueError(f"{name} must be a whole number in 1 ... {largest}, got {value}")
    return value


def check_length(length):
    """length as an int in 1 ... 2**30 - 1, or TypeError / ValueError."""
    return _whole_number(length, "length", MAX_LENGTH)


def check_smooth(smooth):
    """smooth as an int in 1 ... 2**31 - 1, or TypeError / ValueError."""
    return _whole_number(smooth, "smooth", MAX_SMOOTH)


def check_empty(empty):
    """The float32 that bars without a value get, or None for the raw marker."""
    if empty is None:
        return None
    if isinstance(empty, (bool, np.bool_)) or not isinstance(empty, numbers.Real):
        raise TypeError(f"empty must be a real number or None, not {type(empty).__name__}")
    return np.float32(empty)


def _choice(value, name, allowed):
    if not isinstance(value, str) or value not in allowed:
        raise ValueError(f"{name} must be one of {', '.join(map(repr, allowed))}, got {value!r}")
    return value


def check_gaps(gaps):
    return _choice(gaps, "gaps", GAP_POLICIES)


def check_seed(seed):
    return _choice(seed, "seed", SEEDS)


def first_vel_index(length):
    """The first bar of avg_vel with a value: bar `length`, the unscaled seed
    of the smoothing; bars from length + 1 on are smoothed and scaled."""
    return check_length(length)


def first_acc_index(length):
    """The first bar of avg_acc with a value: 2 * length + 1."""
    return 2 * check_length(length) + 1


def _pandas():
    # pandas input can only come from an already imported pandas; importing
    # it here just to say no would cost every call a pandas import.
    return sys.modules.get("pandas")


def _pandas_values(values, pandas):
    """A nullable numeric Series or array as float32 with pd.NA as NaN, as a
    missing bar of a float column already is; anything else unchanged."""
    dtype = getattr(values, "dtype", None)
    types = pandas.api.types
    if (types.is_extension_array_dtype(dtype) and types.is_numeric_dtype(dtype)
            and not types.is_bool_dtype(dtype)):
        return values.to_numpy(dtype=np.float32, na_value=np.nan)
    return values


def as_float32(values, what="values"):
    """values as a contiguous float32 array, or TypeError / ValueError."""
    pandas = _pandas()
    if pandas is not None:
        values = _pandas_values(values, pandas)
    array = np.asarray(values)
    if array.dtype.kind not in "iuf":
        raise TypeError(f"{what} must be numeric (ints or floats), got dtype {array.dtype}")
    if array.ndim != 1:
        raise ValueError(f"{what} must be one-dimensional, got shape {array.shape}")
    if array.shape[0] > _INT32_MAX:
        raise ValueError(f"{what} has {array.shape[0]} bars; the library takes at most 2**31 - 1")
    with np.errstate(over="ignore"):  # a float64 beyond float32 is an infinity, as a host passes it
        return np.ascontiguousarray(array, dtype=np.float32)


class Indicator:
    """One of the two functions with checked arguments: what it computes on a
    float32 series, and where its empty bars are."""

    def __init__(self, function, length, smooth, empty, gaps, first):
        self.function = function
        self.length = length
        self.smooth = smooth
        self.empty = empty
        self.gaps = gaps
        self.first = first
        self.fill = MARKER if empty is None else empty

    def _call(self, series, out):
        pointer = _native.float_pointer
        self.function(series.ctypes.data_as(pointer), self.length, self.smooth,
                      series.shape[0], out.ctypes.data_as(pointer))
        # By position, not by value: a computed bar may equal the marker.
        out[:self.first] = self.fill

    def compute(self, series, out=None, where=lambda j: f"bar {j}"):
        """The result for a contiguous float32 series, into out (a contiguous
        float32 array of the same size) when given. where(j) names bar j in
        the error for a gap."""
        if out is None:
            out = np.empty_like(series)
        if self.gaps == "propagate":
            self._call(series, out)
            return out
        gap = np.isnan(series)
        if not gap.any():
            self._call(series, out)
            return out
        if self.gaps == "error":
            raise ValueError(f"gap (NaN) at {where(int(np.argmax(gap)))}; pass gaps='skip' to "
                             f"compute over the bars with a value, or gaps='propagate'")
        kept = ~gap
        compact = np.ascontiguousarray(series[kept])
        result = np.empty_like(compact)
        self._call(compact, result)
        out[gap] = self.fill
        out[kept] = result
        return out


def velocity(length, smooth, empty=np.nan, gaps="skip", seed="value"):
    length = check_length(length)
    first = length + 1 if check_seed(seed) == "empty" else length
    return Indicator(_native.avg_vel_function, length, check_smooth(smooth), check_empty(empty),
                     check_gaps(gaps), first)


def acceleration(length, smooth, empty=np.nan, gaps="skip"):
    length = check_length(length)
    return Indicator(_native.avg_acc_function, length, check_smooth(smooth), check_empty(empty),
                     check_gaps(gaps), 2 * length + 1)
