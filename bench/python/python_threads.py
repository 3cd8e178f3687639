"""Calls on many series from Python threads scale across cores: the native
module releases the GIL for the length of each computation.

    PYTHONPATH=python /usr/bin/python3 bench/python/python_threads.py [--series 60 --bars 200000]

For each thread count, the best wall time of --repeat runs of avg_vel and
avg_acc over every series, the speed-up over one thread and bars per second;
then one series done by a plain numpy version of avg_vel (the same float32 operations, the
smoothing in a Python loop), for scale.
"""

import argparse
import os
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "python"))
import zarn  # noqa: E402
from numpy_peer import velocity as numpy_velocity  # noqa: E402  (this script's folder)


def random_walks(count, bars, seed=7):
    steps = np.random.default_rng(seed).normal(0.0, 1.0, size=(count, bars))
    return [(1000.0 + np.cumsum(row)).astype(np.float32) for row in steps]


def both(series, length, smooth):
    zarn.avg_vel(series, length, smooth)
    zarn.avg_acc(series, length, smooth)


def best_time(pool, all_series, length, smooth, repeat):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        list(pool.map(lambda s: both(s, length, smooth), all_series))
        best = min(best, time.perf_counter() - start)
    return best


def timed(count, all_series, args):
    with ThreadPoolExecutor(max_workers=count) as pool:
        list(pool.map(lambda s: None, range(count)))  # start the workers before timing
        return best_time(pool, all_series, args.length, args.smooth, args.repeat)


def numpy_avg_vel(x, length, smooth):
    """avg_vel with numpy alone (numpy_peer's velocity), its marked bars NaN
    as zarn.avg_vel gives them."""
    x = np.asarray(x, dtype=np.float32)
    out = np.full(x.shape[0], np.nan, dtype=np.float32)
    if x.shape[0] > length:
        out[length:] = numpy_velocity(x, length, smooth)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--series", type=int, default=60)
    parser.add_argument("--bars", type=int, default=200_000)
    parser.add_argument("--length", type=int, default=14)
    parser.add_argument("--smooth", type=int, default=3)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--threads", default=None,
                        help="comma-separated thread counts (default: 1, 2, 4, ... up to the cores)")
    args = parser.parse_args()

    cores = os.cpu_count() or 1
    counts = ([int(t) for t in args.threads.split(",")] if args.threads else
              sorted({1, 2, 4, 8, 16, cores} & set(range(1, cores + 1))))
    all_series = random_walks(args.series, args.bars)
    total_bars = args.series * args.bars
    print(f"zarn {zarn.__version__} ({zarn._zarn.__file__}); {cores} cores")
    print(f"{args.series} series of {args.bars} bars, avg_vel + avg_acc each, "
          f"length {args.length}, smooth {args.smooth}, best of {args.repeat}")
    print(f"{'threads':>7} {'seconds':>9} {'speed-up':>9} {'per core':>9} {'Mbars/s':>9}")
    single = None
    for count in counts:
        seconds = timed(count, all_series, args)
        single = single or seconds
        print(f"{count:>7} {seconds:>9.3f} {single / seconds:>8.2f}x {single / seconds / count:>8.0%} "
              f"{total_bars / seconds / 1e6:>9.1f}")

    one = all_series[0]
    start = time.perf_counter()
    expected = numpy_avg_vel(one, args.length, args.smooth)
    numpy_seconds = time.perf_counter() - start
    start = time.perf_counter()
    got = zarn.avg_vel(one, args.length, args.smooth)
    zarn_seconds = time.perf_counter() - start
    same = np.array_equal(got, expected, equal_nan=True)
    print(f"one series, avg_vel: zarn {zarn_seconds * 1e3:.2f} ms, plain numpy "
          f"{numpy_seconds * 1e3:.1f} ms ({numpy_seconds / zarn_seconds:.0f}x slower), "
          f"same bits: {'yes' if same else 'NO'}")


if __name__ == "__main__":
    main()
