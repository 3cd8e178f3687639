"""What a stream update and a long call cost through the Python package,
beside the C library itself.

    /usr/bin/python3 bench/python/stream_costs.py [--library build/default/src/libzarn.so]

Runs against the zarn that Python imports (a venv's install). Prints, each
the best of several repeats:
  - one VelocityStream.update and one AccelerationStream.update (Length 14,
    Smooth 3, a Python float each), and update_many per bar over 10^6 bars;
  - avg_vel and avg_acc over a 10^6-bar float32 ndarray (Length 14) beside
    Zarn_Avg_Vel / Zarn_Avg_Acc of the CMake build's libzarn.so (ctypes, the
    output allocated outside the timing), whose kernels CMake builds at -O3.
"""

import argparse
import ctypes
from pathlib import Path

import numpy as np

import zarn
from timing import best, walk

TOP = Path(__file__).resolve().parents[2]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--library", default=str(TOP / "build/default/src/libzarn.so"))
    parser.add_argument("--repeat", type=int, default=7)
    args = parser.parse_args()
    repeat = args.repeat
    print(f"zarn {zarn.__version__} from {Path(zarn.__file__).parent}")

    values = [float(v) for v in walk(1000)]
    for name, make in (("VelocityStream", zarn.VelocityStream),
                       ("AccelerationStream", zarn.AccelerationStream)):
        stream = make(14, 3)
        for v in values[:100]:
            stream.update(v)
        update = stream.update
        number = 20000
        it = iter(values * (repeat * number // len(values) + 2))

        def one():
            update(next(it))

        # The loop's own cost (next() and the call of one()) is subtracted.
        idle = iter(values * (repeat * number // len(values) + 2))

        def nothing():
            next(idle)

        gross = best(one, repeat, number)
        t = gross - best(nothing, repeat, number)
        print(f"{name}.update, Length 14: {t * 1e9:.0f} ns ({gross * 1e9:.0f} ns with the loop)")

    long_input = walk(10**6)
    many = zarn.VelocityStream(14, 3)
    t = best(lambda: many.update_many(long_input), 3, number=1)
    print(f"VelocityStream.update_many, 10^6 bars: {t / 1e6 * 1e9:.2f} ns/bar")

    library = ctypes.CDLL(args.library)
    out = np.empty_like(long_input)
    pointer = ctypes.POINTER(ctypes.c_float)
    x, y = long_input.ctypes.data_as(pointer), out.ctypes.data_as(pointer)
    for function, c_name in ((zarn.avg_vel, "Zarn_Avg_Vel"), (zarn.avg_acc, "Zarn_Avg_Acc")):
        c_function = getattr(library, c_name)
        c_function(x, 14, 3, long_input.size, y)
        assert np.array_equal(function(long_input, 14, 3, empty=None).view(np.uint32),
                              out.view(np.uint32))
        ours = best(lambda: function(long_input, 14, 3), repeat, number=1)
        theirs = best(lambda: c_function(x, 14, 3, long_input.size, y), repeat, number=1)
        print(f"{function.__name__}, 10^6 bars, Length 14: {ours * 1e3:.3f} ms; "
              f"{c_name} {theirs * 1e3:.3f} ms; ratio {ours / theirs:.2f}")


if __name__ == "__main__":
    main()
