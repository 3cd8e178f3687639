"""The timing helpers the Python benchmarks share."""

import time

import numpy as np


def best(f, repeat=7, number=None, budget=0.2):
    """Seconds per call: the best of `repeat` timings of `number` calls."""
    if number is None:
        start = time.perf_counter()
        f()
        once = max(time.perf_counter() - start, 1e-7)
        number = max(1, int(budget / once / repeat))
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        for _ in range(number):
            f()
        times.append((time.perf_counter() - start) / number)
    return min(times)


def walk(shape, seed=7):
    rng = np.random.default_rng(seed)
    return (1000.0 + np.cumsum(rng.normal(0.0, 1.0, size=shape), axis=0)).astype(np.float32)
