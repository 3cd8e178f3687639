"""Speed-up of zarn.avg_vel / avg_acc on a wide DataFrame (one column per
ticker) with the thread pool, against threads=1, on this machine.

    /usr/bin/python3 bench/frame_threads.py --tickers 500 --bars 250000

Prints, per thread count, the median of --repeat runs in bars per second for
both indicators and the speed-up over one thread, and checks that every
thread count gives the bits of threads=1. Finds the library as the package
does (ZARN_LIBRARY, or the checkout's build/default)."""

import argparse
import hashlib
import resource
import statistics
import sys
import time
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "python"))

import pandas as pd  # noqa: E402

import zarn  # noqa: E402
from zarn import _api  # noqa: E402


def wide_market(tickers, bars, seed=1):
    rng = np.random.default_rng(seed)
    values = np.empty((bars, tickers), dtype=np.float32, order="F")
    for i in range(tickers):
        values[:, i] = 100 + np.cumsum(rng.standard_normal(bars, dtype=np.float32))
    return pd.DataFrame(values, columns=[f"T{i:05d}" for i in range(tickers)], copy=False)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tickers", type=int, default=500)
    parser.add_argument("--bars", type=int, default=250_000)
    parser.add_argument("--length", type=int, default=14)
    parser.add_argument("--smooth", type=int, default=3)
    parser.add_argument("--threads", default=None,
                        help="comma-separated thread counts (default: 1, 2, 4, 8 and all cores)")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    cores = _api.available_cores()
    counts = [int(t) for t in args.threads.split(",")] if args.threads else \
        sorted({t for t in (1, 2, 4, 8) if t <= cores} | {cores})
    frame = wide_market(args.tickers, args.bars)
    bars = args.tickers * args.bars
    print(f"{args.tickers} tickers x {args.bars} bars, length {args.length}, smooth "
          f"{args.smooth}, {cores} cores available")
    print("| threads | avg_vel bars/s | speed-up | avg_acc bars/s | speed-up |")
    print("|---:|---:|---:|---:|---:|")
    reference, base = {}, {}
    for threads in counts:
        row = [str(threads)]
        for function in (zarn.avg_vel, zarn.avg_acc):
            times = []
            for _ in range(args.repeat):
                start = time.perf_counter()
                got = function(frame, args.length, args.smooth, threads=threads)
                times.append(time.perf_counter() - start)
            name = function.__name__
            # A digest, not a copy: at 5,000 tickers a result is 5 GB.
            digest = hashlib.blake2b(memoryview(got.to_numpy().T)).hexdigest()
            if name not in reference:
                reference[name], base[name] = digest, statistics.median(times)
            elif digest != reference[name]:
                raise SystemExit(f"{name} with {threads} threads differs from {counts[0]} thread")
            del got
            median = statistics.median(times)
            row += [f"{bars / median:.3g}", f"{base[name] / median:.2f}"]
        print("| " + " | ".join(row) + " |", flush=True)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 2**20
    print(f"peak memory of the process: {peak:.1f} GB")


if __name__ == "__main__":
    main()
