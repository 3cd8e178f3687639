"""zarn.dask on tick data: one long series in many time partitions, and a
long frame of many tickers partitioned by time, each computed partition by
partition with the state carried across, on LocalClusters of 1, 2, 4 and 8
workers bound to 127.0.0.1.

    /usr/bin/python3 bench/python/dask_ticks.py [--bars 1e8 --partitions 100]
        [--tickers 100 --ticks 1e6] [--workers 1 2 4 8] [--kinds series ticks]

The partitions are made by their own tasks (a random walk per partition,
from its seed), so no worker ever holds the whole series. Both indicators
are computed in one pass (zarn.dask.avg_vel_acc, Length 14, Smooth 3); each
partition's result is reduced on its worker to a digest of its bits, which
is checked against the in-process call on the same data (made here, where
it fits). Wall time from submitting the graph to the last digest; peak
memory: the most any worker process's resident set grew above what it held
once started (from a fresh cluster per worker count; the temporaries of the
running task and the allocator's own reserve included), and the most bytes
of results a worker held between tasks (Dask's own count), beside the size
of one partition (its prices and the two results).
"""

import argparse
import hashlib
import resource
import sys
import time
from pathlib import Path

import numpy as np
import pandas as pd

sys.path.append(str(Path(__file__).resolve().parents[2] / "python"))
import dask  # noqa: E402
import dask.dataframe as dd  # noqa: E402
from dask.distributed import Client, LocalCluster  # noqa: E402

import zarn  # noqa: E402
import zarn.dask  # noqa: E402

LENGTH, SMOOTH = 14, 3
START = pd.Timestamp("2024-01-02 09:30")


def series_part(k, bars):
    rng = np.random.default_rng(1000 + k)
    values = (1000.0 + np.cumsum(rng.normal(0.0, 0.05, bars))).astype(np.float32)
    index = pd.date_range(START + pd.Timedelta(seconds=k * bars), periods=bars, freq="s",
                          name="time")
    return pd.Series(values, index=index, name="price")


def ticks_part(k, tickers, ticks):
    # ticks of each ticker in this time range, the rows in time order.
    rng = np.random.default_rng(2000 + k)
    values = (1000.0 + np.cumsum(rng.normal(0.0, 0.05, (ticks, tickers)), axis=0)).astype(np.float32)
    index = pd.date_range(START + pd.Timedelta(seconds=k * ticks), periods=ticks, freq="s",
                          name="time").repeat(tickers)
    names = np.tile(np.array([f"T{t:03d}" for t in range(tickers)]), ticks)
    return pd.DataFrame({"ticker": pd.Categorical(names), "price": values.ravel()}, index=index)


def digest(frame):
    return hashlib.blake2b(np.ascontiguousarray(frame.to_numpy(dtype=np.float32)).view(np.uint8),
                           digest_size=8).hexdigest()


def collection(kind, args):
    if kind == "series":
        parts = [dask.delayed(series_part, pure=True)(k, args.bars // args.partitions)
                 for k in range(args.partitions)]
        meta = series_part(0, 1).iloc[:0]
        per = args.bars // args.partitions
        divisions = [START + pd.Timedelta(seconds=k * per) for k in range(args.partitions)]
        divisions.append(START + pd.Timedelta(seconds=args.partitions * per - 1))
        return dd.from_delayed(parts, meta=meta, divisions=divisions), {}
    per = args.ticks // args.partitions
    parts = [dask.delayed(ticks_part, pure=True)(k, args.tickers, per)
             for k in range(args.partitions)]
    meta = ticks_part(0, args.tickers, 1).iloc[:0]
    divisions = [START + pd.Timedelta(seconds=k * per) for k in range(args.partitions)]
    divisions.append(START + pd.Timedelta(seconds=args.partitions * per - 1))
    return dd.from_delayed(parts, meta=meta, divisions=divisions), \
        {"by": "ticker", "column": "price"}


def in_process(kind, args):
    """Per-partition digests of the in-process call on the whole data, and
    its time and peak memory growth; None when it does not fit."""
    if kind == "series":
        per = args.bars // args.partitions
        whole = pd.concat([series_part(k, per) for k in range(args.partitions)])
        options = {}
    else:
        per = args.ticks // args.partitions
        whole = pd.concat([ticks_part(k, args.tickers, per) for k in range(args.partitions)])
        options = {"by": "ticker", "column": "price"}
        per *= args.tickers
    start = time.perf_counter()
    result = zarn.avg_vel_acc(whole, LENGTH, SMOOTH, **options)
    seconds = time.perf_counter() - start
    digests = [digest(result.iloc[k * per:(k + 1) * per]) for k in range(args.partitions)]
    return digests, seconds, len(whole)


def peak_rss():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def _rss():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * resource.getpagesize()


def start_sampling(dask_worker):
    """In a worker: its resident set now, and a thread that keeps the largest
    it reaches, and the most bytes of results it holds (Dask's count), every
    5 ms until stop_sampling."""
    import threading

    state = {"peak": _rss(), "held": 0, "run": True}

    def sample():
        while state["run"]:
            state["peak"] = max(state["peak"], _rss())
            state["held"] = max(state["held"], dask_worker.state.nbytes)
            time.sleep(0.005)

    threading.Thread(target=sample, daemon=True).start()
    sys._zarn_sampling = state  # kept in a module: this function comes pickled
    return state["peak"]


def stop_sampling():
    state = sys._zarn_sampling
    state["run"] = False
    return max(state["peak"], _rss()), state["held"]


def run(kind, args, expected):
    ddf, options = collection(kind, args)
    result = zarn.dask.avg_vel_acc(ddf, LENGTH, SMOOTH, **options)
    digests = result.map_partitions(lambda f: pd.Series([digest(f)]), meta=(None, object))
    rows = []
    for workers in args.workers:
        with LocalCluster(n_workers=workers, threads_per_worker=args.threads, processes=True,
                          host="127.0.0.1", dashboard_address=None,
                          memory_limit=args.memory_limit) as cluster, Client(cluster) as client:
            base = client.run(start_sampling)
            start = time.perf_counter()
            got = digests.compute()
            seconds = time.perf_counter() - start
            peaks = client.run(stop_sampling)
        exact = expected is None or list(got) == expected
        # What computing added to a worker's resident set, at its peak, and
        # the most a worker held in results between tasks.
        growth = max(peaks[w][0] - base[w] for w in peaks)
        held = max(peaks[w][1] for w in peaks)
        rows.append((workers, seconds, growth, held, exact))
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bars", type=float, default=1e8)
    parser.add_argument("--partitions", type=int, default=100)
    parser.add_argument("--tickers", type=int, default=100)
    parser.add_argument("--ticks", type=float, default=1e6, help="ticks per ticker")
    parser.add_argument("--workers", type=int, nargs="+", default=[1, 2, 4, 8])
    parser.add_argument("--memory-limit", default="2GiB")
    parser.add_argument("--threads", type=int, default=1, help="threads per worker")
    parser.add_argument("--skip-in-process", action="store_true")
    parser.add_argument("--kinds", nargs="+", choices=["series", "ticks"],
                        default=["series", "ticks"])
    args = parser.parse_args()
    args.bars, args.ticks = int(args.bars), int(args.ticks)
    for kind in args.kinds:
        total = args.bars if kind == "series" else args.ticks * args.tickers
        partition_bytes = total // args.partitions * (4 + 8)
        expected = None
        if not args.skip_in_process:
            expected, seconds, n = in_process(kind, args)
            print(f"{kind}: in process, {n} rows: {seconds:.2f} s ({n / seconds:.3g} rows/s), "
                  f"peak of this process {peak_rss() / 2**30:.2f} GB")
        print(f"{kind}: {total} rows in {args.partitions} partitions "
              f"({partition_bytes / 2**20:.0f} MiB of prices and results each)")
        print("| workers | seconds | rows/s | speed-up | peak per worker, above its start "
              "| results held per worker, at most | exact |")
        print("|---:|---:|---:|---:|---:|---:|---|")
        rows = run(kind, args, expected)
        base = rows[0][1]
        for workers, seconds, peak, held, exact in rows:
            print(f"| {workers} | {seconds:.1f} | {total / seconds:.3g} | {base / seconds:.2f} | "
                  f"{peak / 2**20:.0f} MiB ({peak / partition_bytes:.1f} partitions) | "
                  f"{held / 2**20:.0f} MiB ({held / partition_bytes:.1f}) | {exact} |")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
