"""Where a second thread starts to pay in zarn's native calls over many
series (2-D arrays, wide frames, long frames' groups): the break-even that
sets the default of threads=None.

    /usr/bin/python3 bench/python/thread_break_even.py

For two columns of n bars (Length 14, velocity), the best time on one
thread against two; the smallest n where two are faster, as work (bars
times look-back terms per thread), is the break-even. Then the default
(threads=None) against threads=1 on shapes around it.
"""

import sys
import time
from pathlib import Path

import numpy as np

sys.path.append(str(Path(__file__).resolve().parents[2] / "python"))
import zarn  # noqa: E402


def best(f, repeat=15):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return min(times)


def walk(shape):
    rng = np.random.default_rng(3)
    return (1000 + np.cumsum(rng.normal(size=shape), axis=0)).astype(np.float32)


def main():
    length = 14
    print("| bars per column | 1 thread | 2 threads | 2 / 1 |")
    print("|---|---|---|---|")
    even = None
    for n in (250, 500, 1000, 2000, 4000, 8000, 16000, 32000, 64000):
        x = np.asfortranarray(walk((n, 2)))
        one = best(lambda: zarn.avg_vel(x, length, 3, threads=1))
        two = best(lambda: zarn.avg_vel(x, length, 3, threads=2))
        print(f"| {n} | {one * 1e6:.1f} us | {two * 1e6:.1f} us | {two / one:.2f} |")
        if even is None and two < 0.9 * one:
            even = n
    if even is not None:
        print(f"break-even: about {even} bars of Length {length} per thread "
              f"(work {even * length} bar-terms)")
    print("| shape (bars x columns) | threads=None | threads=1 | None / 1 |")
    print("|---|---|---|---|")
    for shape in ((250, 2000), (1000, 500), (5000, 100), (100000, 8), (1000000, 4)):
        x = np.asfortranarray(walk(shape))
        auto = best(lambda: zarn.avg_vel(x, length, 3), 7)
        one = best(lambda: zarn.avg_vel(x, length, 3, threads=1), 7)
        print(f"| {shape[0]} x {shape[1]} | {auto * 1e3:.2f} ms | {one * 1e3:.2f} ms | "
              f"{auto / one:.2f} |")


if __name__ == "__main__":
    main()
