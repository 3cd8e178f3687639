"""Average velocity and average acceleration of price series, bit for bit
the results of the zarn shared library, which this package calls.

    avg_vel(values, length, smooth, *, empty=nan, gaps="skip", seed="value")
    avg_acc(values, length, smooth, *, empty=nan, gaps="skip")
    VelocityStream(length, smooth, ...)       one bar at a time
    AccelerationStream(length, smooth, ...)
    first_vel_index(length), first_acc_index(length)

values: an array-like, a pandas Series or a DataFrame (one series per
column). length is a whole number in 1 ... 2**30 - 1, smooth one in
1 ... 2**31 - 1. A NaN is a missing bar ("gap"), left out by default.

The library is loaded from ZARN_LIBRARY when set, else from beside this
package, else from the build/default of the checkout holding it.
"""

from ._api import avg_acc, avg_vel
from ._batch import first_acc_index, first_vel_index
from ._native import EMPTY_VALUE_BITS, library_path
from ._stream import AccelerationStream, VelocityStream

__version__ = "0.2.0"

__all__ = ["avg_vel", "avg_acc", "VelocityStream", "AccelerationStream", "first_vel_index",
           "first_acc_index", "EMPTY_VALUE_BITS", "library_path"]


def __getattr__(name):
    # zarn.dask only when asked for: the package works without Dask.
    if name == "dask":
        import importlib

        return importlib.import_module(".dask", __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
