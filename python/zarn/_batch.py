"""avg_vel and avg_acc over one series: argument checks, float32
conversion, the gap policy and the call, the last two in the native module."""

import numbers
import sys

import numpy as np

from . import _zarn

# The library's limits, from zarn.h: it forms 2 * Length + 1 in 32 bits, and
# Count is a signed 32-bit int.
MAX_LENGTH = _zarn.MAX_LENGTH
MAX_SMOOTH = _zarn.MAX_SMOOTH
_INT32_MAX = _zarn.MAX_COUNT
GAP_POLICIES = ("skip", "propagate", "error")
SEEDS = ("value", "empty")
MARKER = np.uint32(_zarn.EMPTY_VALUE_BITS).view(np.float32)
VELOCITY, ACCELERATION = 0, 1


def check_length(length):
    """length as an int in 1 ... 2**30 - 1, or TypeError / ValueError."""
    return _zarn.Indicator(VELOCITY, length, 1, None, "skip").length


def first_vel_index(length: int) -> int:
    """The first bar of avg_vel with a value: bar `length`, the unscaled seed
    of the smoothing; bars from length + 1 on are smoothed and scaled."""
    return check_length(length)


def first_acc_index(length: int) -> int:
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


def _unmasked(values):
    """A masked array's masked bars as NaN, that is as gaps."""
    mask = np.ma.getmaskarray(values)
    data = np.ma.getdata(values)
    if data.dtype.kind not in "iuf" or not mask.any():
        return data
    with np.errstate(over="ignore"):
        data = data.astype(np.float32)
    data[mask] = np.nan
    return data


SERIES_SHAPES = ("one-dimensional (a series) or, as a whole, two-dimensional (a series per "
                 "column)")


def _dtype_name(values, array):
    """The dtype to name in an error: the input's own (boolean, string, a
    pyarrow type...) when it had one numpy would only call object."""
    dtype = getattr(values, "dtype", None)
    if dtype is None or isinstance(dtype, np.dtype):
        return str(array.dtype)
    return str(dtype)


def as_float32(values, what="values", shapes=SERIES_SHAPES):
    """values as a contiguous float32 array, or TypeError / ValueError;
    shapes says, for a refused shape, what the caller takes."""
    if type(values) is np.ndarray and values.ndim == 1 and values.shape[0] <= _INT32_MAX:
        converted = _zarn.float32(values)  # numbers of a numpy dtype, as a host passes them
        if converted is not NotImplemented:
            return converted
    original = values
    pandas = _pandas()
    if pandas is not None:
        values = _pandas_values(values, pandas)
    if isinstance(values, np.ma.MaskedArray):
        values = _unmasked(values)
    array = np.asarray(values)
    if array.dtype.kind not in "iuf":
        raise TypeError(f"{what} must be numeric (ints or floats), got dtype "
                        f"{_dtype_name(original, array)}")
    if array.ndim != 1:
        raise ValueError(f"{what} must be {shapes}, got shape {array.shape}")
    if array.shape[0] > _INT32_MAX:
        raise ValueError(f"{what} has {array.shape[0]} bars; the library takes at most 2**31 - 1")
    return float32_array(array)


def float32_array(array):
    """A 1-D or 2-D numeric ndarray as contiguous float32 (2-D: Fortran
    order), rounded by the native module in the defined arithmetic (a
    process another module set to flush subnormals keeps them)."""
    converted = _zarn.float32(array)
    if converted is not NotImplemented:
        return converted
    with np.errstate(over="ignore"):  # a float64 beyond float32 is an infinity, as a host passes it
        # Aligned too: an array unpickled from a message may not be. Half
        # and extended floats, or another byte order, are rounded by numpy.
        return np.require(array, dtype=np.float32,
                          requirements=["C" if array.ndim == 1 else "F", "A"])


def gap_error(where):
    return ValueError(f"gap (NaN) at {where}; pass gaps='skip' to compute over the bars with a "
                      f"value, or gaps='propagate'")


def compute(indicator, series, out=None, where=lambda j: f"bar {j}"):
    """The result for a contiguous float32 series, into out (a contiguous
    float32 array of the same size) when given. where(j) names bar j in the
    error for a gap."""
    result = indicator.compute(series, out)
    if isinstance(result, int):
        raise gap_error(where(result))
    return result


def velocity(length, smooth, empty=np.nan, gaps="skip", seed="value"):
    return _zarn.Indicator(VELOCITY, length, smooth, empty, gaps, seed)


def acceleration(length, smooth, empty=np.nan, gaps="skip"):
    return _zarn.Indicator(ACCELERATION, length, smooth, empty, gaps)


def check_threads(threads):
    if threads is None:
        return None
    if isinstance(threads, (bool, np.bool_)) or not isinstance(threads, numbers.Integral):
        raise TypeError(f"threads must be None or a whole number (int), not "
                        f"{type(threads).__name__}")
    if threads < 1:
        raise ValueError(f"threads must be None or at least 1, got {threads}")
    return int(threads)
