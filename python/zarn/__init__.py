"""Average velocity and average acceleration of price series, bit for bit
the results of the zarn shared library, which this package calls.

    avg_vel(values, length, smooth, *, empty=nan)   whole series at once
    avg_acc(values, length, smooth, *, empty=nan)
    VelocityStream(length, smooth)                   one bar at a time
    AccelerationStream(length, smooth)

The library is loaded from ZARN_LIBRARY when set, else from beside this
package, else from the build/default of the checkout holding it.
"""

from ._batch import avg_acc, avg_vel
from ._native import EMPTY_VALUE_BITS, library_path
from ._stream import AccelerationStream, VelocityStream

__version__ = "0.1.0"

__all__ = ["avg_vel", "avg_acc", "VelocityStream", "AccelerationStream", "EMPTY_VALUE_BITS",
           "library_path"]
