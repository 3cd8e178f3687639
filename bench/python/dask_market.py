"""zarn.dask on a LocalCluster of 1, 2, 4 and 8 workers against the
in-process threaded call, for a long market read from CSV partitions and a
wide frame in time partitions.

    /usr/bin/python3 bench/dask_market.py long --tickers 1000 --bars 100000
    /usr/bin/python3 bench/dask_market.py wide --tickers 200 --bars 1000000

long: writes the market (ticker, bar, close; files by time range, so every
file holds a piece of every ticker) under build/bench-market/ once, then
per worker count reads it with dd.read_csv, computes avg_vel and avg_acc by
ticker through zarn.dask and counts the results. The in-process figure reads
the same files with pandas and calls zarn.avg_vel / avg_acc(by=...) on all
cores; its compute time alone is given too.
wide: the frame is made by the partitions' own tasks (no CSV), one column
per ticker, --partitions time partitions.

Every worker count starts a fresh cluster (one thread per worker, on
127.0.0.1, no dashboard), so a worker's peak resident memory
(ru_maxrss, read on each worker after the run) is that run's. The results
are checked against the in-process ones, bit for bit, by a digest per
partition.
"""

import argparse
import hashlib
import os
import resource
import sys
import time
from concurrent.futures import ProcessPoolExecutor
from pathlib import Path

import numpy as np

REPOSITORY = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPOSITORY / "python"))

import dask  # noqa: E402
import dask.dataframe as dd  # noqa: E402
import distributed  # noqa: E402
import pandas as pd  # noqa: E402

import zarn  # noqa: E402
import zarn.dask  # noqa: E402

LENGTH, SMOOTH = 14, 3


def _prices(ticker, start, stop):
    # A walk per ticker and piece, so that any piece can be made alone.
    steps = np.random.default_rng([ticker, start]).standard_normal(stop - start, dtype=np.float32)
    return (100 + ticker % 50 + np.cumsum(steps)).astype(np.float32)


def _write_part(path, tickers, start, stop):
    bars = stop - start
    frame = pd.DataFrame({
        "ticker": np.repeat([f"T{t:04d}" for t in range(tickers)], bars),
        "bar": np.tile(np.arange(start, stop, dtype=np.int64), tickers),
        "close": np.concatenate([_prices(t, start, stop) for t in range(tickers)])})
    frame.to_csv(path, index=False, float_format="%.6g")
    return path


def long_market(tickers, bars, files):
    folder = REPOSITORY / "build" / "bench-market" / f"long-{tickers}x{bars}-{files}"
    done = folder / "complete"
    if not done.exists():
        folder.mkdir(parents=True, exist_ok=True)
        cuts = np.linspace(0, bars, files + 1).astype(int)
        with ProcessPoolExecutor(max_workers=6) as pool:
            list(pool.map(_write_part, [folder / f"part-{k:04d}.csv" for k in range(files)],
                          [tickers] * files, cuts[:-1], cuts[1:]))
        done.touch()
    return folder


def _wide_part(tickers, start, stop):
    return pd.DataFrame({f"T{t:04d}": _prices(t, start, stop) for t in range(tickers)},
                        index=pd.RangeIndex(start, stop, name="bar"))


def wide_market(tickers, bars, partitions):
    cuts = np.linspace(0, bars, partitions + 1).astype(int)
    parts = [dask.delayed(_wide_part, pure=True)(tickers, a, b) for a, b in zip(cuts, cuts[1:])]
    meta = _wide_part(tickers, 0, 0)
    return dd.from_delayed(parts, meta=meta, divisions=list(cuts[:-1]) + [cuts[-1] - 1])


def _digest(part):
    return hashlib.blake2b(np.ascontiguousarray(part.to_numpy()).view(np.uint8)).hexdigest()


def _peak_gb():
    # VmHWM, not ru_maxrss: a spawned worker's ru_maxrss keeps the RSS of
    # the process it was forked from before the exec.
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 2**20
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 2**20


def _cluster(workers):
    memory = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES")
    return distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                    host="127.0.0.1", dashboard_address=None,
                                    memory_limit=memory // 8, silence_logs=40)


def run_dask(workers, make, compute):
    with _cluster(workers) as cluster, distributed.Client(cluster) as client:
        start = time.perf_counter()
        results = compute(make())
        digests = dask.compute(*[r.map_partitions(_digest, meta=(None, object))
                                 for r in results])
        elapsed = time.perf_counter() - start
        peaks = client.run(_peak_gb)
    return elapsed, [list(d) for d in digests], max(peaks.values())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("layout", choices=["long", "wide"])
    parser.add_argument("--tickers", type=int, default=1000)
    parser.add_argument("--bars", type=int, default=100_000)
    parser.add_argument("--partitions", type=int, default=32,
                        help="CSV files (long) or time partitions (wide)")
    parser.add_argument("--workers", default="1,2,4,8")
    args = parser.parse_args()
    bars = args.tickers * args.bars
    options = {"by": "ticker", "order": "bar", "column": "close"} if args.layout == "long" else {}

    if args.layout == "long":
        folder = long_market(args.tickers, args.bars, args.partitions)
        files = str(folder / "part-*.csv")
        types = {"ticker": "category", "bar": np.int64, "close": np.float32}
        # blocksize None: one partition a file, as the files were written.
        make = lambda: dd.read_csv(files, dtype=types, blocksize=None)  # noqa: E731
        start = time.perf_counter()
        frame = pd.concat([pd.read_csv(f, dtype=types) for f in sorted(folder.glob("part-*.csv"))],
                          ignore_index=True)
        read = time.perf_counter() - start
    else:
        make = lambda: wide_market(args.tickers, args.bars, args.partitions)  # noqa: E731
        start = time.perf_counter()
        frame = make().compute(scheduler="threads")
        read = time.perf_counter() - start

    start = time.perf_counter()
    expected = [zarn.avg_vel(frame, LENGTH, SMOOTH, **options),
                zarn.avg_acc(frame, LENGTH, SMOOTH, **options)]
    alone = time.perf_counter() - start
    in_process = read + alone
    print(f"{args.layout}: {args.tickers} tickers x {args.bars} bars ({bars:.3g} bars), "
          f"{args.partitions} partitions, length {LENGTH}, smooth {SMOOTH}, both indicators")
    print(f"in process, all cores: {bars / in_process:.3g} bars/s with reading/making "
          f"({in_process:.1f} s), {bars / alone:.3g} bars/s computing alone ({alone:.1f} s), "
          f"peak {_peak_gb():.2f} GB")
    del frame

    # The digests of the in-process results cut as Dask cuts them.
    sizes = dask.compute(make().map_partitions(len))[0].tolist()
    cuts = np.cumsum([0] + sizes)
    expected = [[_digest(full.iloc[a:b]) for a, b in zip(cuts, cuts[1:])] for full in expected]
    print("| workers | seconds | bars/s | speed-up | vs in process | peak per worker (GB) |")
    print("|---:|---:|---:|---:|---:|---:|")
    base = None
    for workers in [int(w) for w in args.workers.split(",")]:
        compute = lambda ddf: [zarn.dask.avg_vel(ddf, LENGTH, SMOOTH, **options),  # noqa: E731
                               zarn.dask.avg_acc(ddf, LENGTH, SMOOTH, **options)]
        elapsed, digests, peak = run_dask(workers, make, compute)
        for got, want in zip(digests, expected):
            if got != want:
                raise SystemExit(f"{workers} workers: results differ from the in-process call")
        base = base or elapsed
        print(f"| {workers} | {elapsed:.1f} | {bars / elapsed:.3g} | {base / elapsed:.2f} | "
              f"{in_process / elapsed:.2f} | {peak:.2f} |", flush=True)


if __name__ == "__main__":
    main()
