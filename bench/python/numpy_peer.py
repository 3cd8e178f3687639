#!/usr/bin/python3
"""The velocity in numpy, written the natural way: the mean slope vectorised
over bars with a loop over the look-backs, the smoothing (a serial
recurrence) a loop over bars, binary32 throughout (numpy_vel); and the mean
slope alone (numpy_slope), which flatters numpy. Writes bars per second as
Google Benchmark JSON, for bench/ratios.py.

    /usr/bin/python3 bench/numpy_peer.py [--out numpy.json] [--min-time 0.5]
"""
import argparse
import json
import sys
import time

import numpy as np

COUNTS = (1000, 100000, 1000000)
LENGTHS = (1, 5, 14, 50, 100, 500)


def mean_slope(x, length):
    n = x.shape[0]
    s = np.zeros(n - length, dtype=np.float32)
    newest = x[length:]
    for k in range(1, length + 1):
        s = (newest - x[length - k:n - k]) / np.float32(k) + s
    return s / np.float32(length)


def velocity(x, length, smooth):
    alpha = np.float32(2) / (np.float32(smooth) + np.float32(1))
    keep = np.float32(1) - alpha
    v = mean_slope(x, length)
    for j in range(1, v.shape[0]):
        v[j] = v[j] * alpha + keep * v[j - 1]
    v[1:] = np.float32(100) * v[1:] / np.float32(length) * np.float32(2)
    return v


def prices(n):
    rng = np.random.default_rng(2024)
    return (np.float32(1000) + np.cumsum(rng.standard_normal(n, dtype=np.float32))).astype(np.float32)


def rate(fn, count, length, min_time):
    x = prices(count)
    calls, start = 0, time.perf_counter()
    while True:
        fn(x, length)
        calls += 1
        elapsed = time.perf_counter() - start
        if elapsed >= min_time:
            return count * calls / elapsed


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--out", help="JSON file (default: standard output)")
    p.add_argument("--min-time", type=float, default=0.5, help="seconds per size")
    a = p.parse_args()
    if a.min_time <= 0:
        p.error("--min-time must be positive")
    fns = {"numpy_slope": mean_slope, "numpy_vel": lambda x, length: velocity(x, length, 3)}
    results = [{"name": f"{name}/{c}/{l}", "bars_per_second": rate(fn, c, l, a.min_time)}
               for name, fn in fns.items() for c in COUNTS for l in LENGTHS]
    text = json.dumps({"benchmarks": results}, indent=1)
    if a.out:
        with open(a.out, "w") as f:
            f.write(text)
    else:
        sys.stdout.write(text + "\n")


if __name__ == "__main__":
    main()
