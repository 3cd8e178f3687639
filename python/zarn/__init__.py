"""Average velocity and average acceleration of price series, bit for bit
the results of the zarn library, whose core is compiled into this package.

    avg_vel(values, length, smooth, *, empty=nan, gaps="skip", seed="value")
    avg_acc(values, length, smooth, *, empty=nan, gaps="skip")
    avg_vel_acc(values, length, smooth, ...)  both, as one DataFrame
    VelocityStream(length, smooth, ...)       one bar at a time (update,
    AccelerationStream(length, smooth, ...)   preview, to_bytes/from_bytes)
    plot(data, length, smooth, ...)           a matplotlib Figure
    first_vel_index(length), first_acc_index(length)

values: an array-like (a masked array's masked bars are gaps), a pandas
Series or a DataFrame (one series per column), pandas' nullable and pyarrow
dtypes included; a polars Series or DataFrame, a pyarrow array, an xarray
DataArray, each returned as the same kind of object. length is a whole number in 1 ... 2**30 - 1, smooth one in
1 ... 2**31 - 1. A NaN or pd.NA is a missing bar ("gap"), left out by
default. zarn.dask does the same on Dask DataFrames.
"""

from __future__ import annotations

from typing import TYPE_CHECKING, Any

from . import _zarn
from ._api import avg_acc, avg_vel, avg_vel_acc
from ._batch import first_acc_index, first_vel_index
from ._stream import AccelerationStream, StreamBusyError, VelocityStream

if TYPE_CHECKING:
    from matplotlib.figure import Figure

# Compiled in from include/zarn.h, the version's one source.
__version__: str = _zarn.version
EMPTY_VALUE_BITS: int = _zarn.EMPTY_VALUE_BITS

__all__ = ["avg_vel", "avg_acc", "avg_vel_acc", "VelocityStream", "AccelerationStream",
           "StreamBusyError", "plot", "first_vel_index", "first_acc_index", "EMPTY_VALUE_BITS"]


def plot(data: Any, length: int = 14, smooth: int = 3, **options: Any) -> Figure:
    """The price with its average velocity and acceleration below it, on one
    time axis, as a matplotlib Figure (see zarn._chart.plot for options)."""
    from ._chart import plot as _plot

    return _plot(data, length, smooth, **options)


def __getattr__(name: str) -> Any:
    # zarn.dask only when asked for: the package works without Dask.
    if name == "dask":
        import importlib

        return importlib.import_module(".dask", __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
