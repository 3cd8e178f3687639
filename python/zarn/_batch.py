"""avg_vel and avg_acc over whole series: argument checks, float32
conversion, the call, and the empty bars."""

import numbers
import sys

import numpy as np

from . import _native

MAX_LENGTH = 2**30  # exclusive: the library forms 2 * Length + 1 in 32 bits
_INT32_MIN, _INT32_MAX = -(2**31), 2**31 - 1


def _integer(value, name):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    return int(value)


def check_length(length):
    length = _integer(length, "length")
    if not 0 <= length < MAX_LENGTH:
        raise ValueError(f"length must be in [0, 2**30), got {length}")
    return length


def check_smooth(smooth):
    smooth = _integer(smooth, "smooth")
    if not _INT32_MIN <= smooth <= _INT32_MAX:
        raise ValueError(f"smooth must fit a signed 32-bit int, got {smooth}")
    return smooth


def check_empty(empty):
    """The float32 that bars without a value get, or None for the raw marker."""
    if empty is None:
        return None
    if isinstance(empty, (bool, np.bool_)) or not isinstance(empty, numbers.Real):
        raise TypeError(f"empty must be a real number or None, not {type(empty).__name__}")
    return np.float32(empty)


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


def as_float32(values):
    """values as a contiguous float32 array, or TypeError / ValueError."""
    pandas = _pandas()
    if pandas is not None:
        values = _pandas_values(values, pandas)
    array = np.asarray(values)
    if array.dtype.kind not in "iuf":
        raise TypeError(f"values must be numeric (ints or floats), got dtype {array.dtype}")
    if array.ndim != 1:
        raise ValueError(f"values must be one-dimensional, got shape {array.shape}")
    if array.shape[0] > _INT32_MAX:
        raise ValueError(f"values has {array.shape[0]} bars; the library takes at most 2**31 - 1")
    return np.ascontiguousarray(array, dtype=np.float32)


def _run(function, values, length, smooth, empty, name, first_value):
    length = check_length(length)
    smooth = check_smooth(smooth)
    empty = check_empty(empty)
    series = as_float32(values)
    out = np.empty_like(series)
    pointer = _native.float_pointer
    function(series.ctypes.data_as(pointer), length, smooth, series.shape[0],
             out.ctypes.data_as(pointer))
    if empty is not None:
        # By position, not by value: a computed bar may equal the marker.
        out[:first_value(length)] = empty
    pandas = _pandas()
    if pandas is not None and isinstance(values, pandas.Series):
        return pandas.Series(out, index=values.index, name=f"{name}_{length}_{smooth}", copy=False)
    return out


def _velocity_first_value(length):
    return length


def _acceleration_first_value(length):
    # Length 0 still marks bar 0: the slope of the velocity needs a bar before.
    return 2 * length + 1


def avg_vel(values, length, smooth, *, empty=np.nan):
    """Average velocity of a price series, bar for bar.

    values: a 1-D array-like of ints or floats, or a pandas Series, oldest
    bar first; rounded to float32 as a host would pass it.
    length: the look-back, 0 <= length < 2**30 (0 gives NaN on every bar).
    smooth: the length of the exponential smoothing (alpha = 2 / (smooth + 1)).
    empty: what the first `length` bars, which have no value, hold; None keeps
    the library's marker (bits 0x7F7FC99E).

    Bar `length` holds the unsmoothed, unscaled mean slope (the seed of the
    smoothing); later bars are smoothed and scaled by 200 / length. Returns a
    new float32 array, or a Series named avg_vel_<length>_<smooth> on the
    input's index when given a Series.
    """
    return _run(_native.avg_vel_function, values, length, smooth, empty, "avg_vel",
                _velocity_first_value)


def avg_acc(values, length, smooth, *, empty=np.nan):
    """Average acceleration: 100 times the mean slope, over the same length,
    of the smoothed (unscaled) velocity.

    Arguments and result as for avg_vel; here bars 0 ... 2 * length have no
    value and get `empty`.
    """
    return _run(_native.avg_acc_function, values, length, smooth, empty, "avg_acc",
                _acceleration_first_value)
