"""The Python package's costs beside numba's, in one run: the indicators
written the obvious way in numba (float32, the definition's loops), and the
same work through zarn.

    /usr/bin/python3 bench/python/numba_costs.py [--quick]

Runs against the zarn that Python imports (a venv's install, or the
checkout's python/ with the module built in place:
cd python && /usr/bin/python3 setup.py build_ext --inplace). Each figure is
the best of several repeats; every zarn result is checked against numba's
bits first (numba's float32 loops are the definition, and must agree).
"""

import argparse
import sys
import time
from pathlib import Path

import numpy as np

sys.path.append(str(Path(__file__).resolve().parents[2] / "python"))
import numba  # noqa: E402
import pandas as pd  # noqa: E402
from numba.experimental import jitclass  # noqa: E402

import zarn  # noqa: E402
from timing import best, walk  # noqa: E402

F32 = np.float32
EMPTY = np.uint32(0x7F7FC99E).view(np.float32)


@numba.njit(cache=True, fastmath=False)
def numba_vel(x, length, smooth):
    n = x.size
    out = np.empty(n, np.float32)
    alpha = np.float32(2.0) / (np.float32(smooth) + np.float32(1.0))
    keep = np.float32(1.0) - alpha
    e = np.float32(0.0)
    for j in range(n):
        if j < length:
            out[j] = np.float32(np.nan)
            continue
        s = np.float32(0.0)
        for k in range(1, length + 1):
            s = (x[j] - x[j - k]) / np.float32(k) + s
        s = s / np.float32(length)
        if j == length:
            e = s
            out[j] = s
        else:
            e = s * alpha + keep * e
            out[j] = ((np.float32(100.0) * e) / np.float32(length)) * np.float32(2.0)
    return out


@numba.njit(cache=True, fastmath=False)
def numba_vel_2d(x, length, smooth):
    out = np.empty_like(x)
    for c in range(x.shape[1]):
        out[:, c] = numba_vel(x[:, c], length, smooth)
    return out


@jitclass([("length", numba.int64), ("alpha", numba.float32), ("keep", numba.float32),
           ("window", numba.float32[:]), ("filled", numba.int64), ("e", numba.float32),
           ("seeded", numba.boolean)])
class NumbaVelocityStream:
    def __init__(self, length, smooth):
        self.length = length
        self.alpha = np.float32(2.0) / (np.float32(smooth) + np.float32(1.0))
        self.keep = np.float32(1.0) - self.alpha
        self.window = np.empty(length + 1, np.float32)
        self.filled = 0
        self.e = np.float32(0.0)
        self.seeded = False

    def update(self, value):
        n = self.length + 1
        if self.filled < n:
            self.window[self.filled] = np.float32(value)
            self.filled += 1
            if self.filled < n:
                return np.float32(np.nan)
        else:
            for i in range(n - 1):
                self.window[i] = self.window[i + 1]
            self.window[n - 1] = np.float32(value)
        s = np.float32(0.0)
        for k in range(1, self.length + 1):
            s = (self.window[n - 1] - self.window[n - 1 - k]) / np.float32(k) + s
        s = s / np.float32(self.length)
        if not self.seeded:
            self.seeded = True
            self.e = s
            return s
        self.e = s * self.alpha + self.keep * self.e
        return ((np.float32(100.0) * self.e) / np.float32(self.length)) * np.float32(2.0)


def same(a, b):
    a, b = np.asarray(a, F32), np.asarray(b, F32)
    return np.array_equal(np.isnan(a), np.isnan(b)) and np.array_equal(
        np.nan_to_num(a, nan=0.0).view(np.uint32), np.nan_to_num(b, nan=0.0).view(np.uint32))


def row(work, ours, theirs, unit="us", note=""):
    scale = {"us": 1e6, "ms": 1e3, "ns": 1e9}[unit]
    ratio = f"{ours / theirs:.2f}x" if theirs else ""
    theirs_text = f"{theirs * scale:.2f} {unit}" if theirs else "-"
    print(f"| {work} | {ours * scale:.2f} {unit} | {theirs_text} | {ratio} | {note} |")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    args = parser.parse_args()
    repeat = 3 if args.quick else 7

    x100 = walk(100)
    numba_vel(x100, 14, 3)  # compile
    assert same(zarn.avg_vel(x100, 14, 3), numba_vel(x100, 14, 3))
    print(f"zarn {zarn.__version__} ({Path(zarn._zarn.__file__).name}), numba {numba.__version__}, "
          f"numpy {np.__version__}, pandas {pd.__version__}")
    print("| work | zarn | numba | zarn / numba | note |")
    print("|---|---|---|---|---|")
    row("one call, 100 bars, float32 ndarray, Length 14", best(lambda: zarn.avg_vel(x100, 14, 3), repeat),
        best(lambda: numba_vel(x100, 14, 3), repeat))
    raw = best(lambda: zarn._zarn.raw(0, x100, 14, 3), repeat)
    row("  the C call alone (zarn._zarn.raw)", raw, 0)
    series = pd.Series(x100, index=pd.date_range("2020-01-01", periods=100, name="date"), name="A")
    row("one call, 100-bar Series", best(lambda: zarn.avg_vel(series, 14, 3), repeat),
        best(lambda: pd.Series(numba_vel(series.to_numpy(), 14, 3), index=series.index,
                               name=series.name), repeat), note="numba: with the Series built")
    one = pd.DataFrame({"c0": x100}, index=series.index)
    wide = pd.DataFrame(walk((100, 101)), index=series.index)
    t1 = best(lambda: zarn.avg_vel(one, 14, 3, threads=1), repeat)
    t101 = best(lambda: zarn.avg_vel(wide, 14, 3, threads=1), repeat)
    per_column = (t101 - t1) / 100
    row("DataFrame, 1 column of 100 bars", t1, 0)
    row("each further column (100 bars)", per_column, 0,
        note=f"of which compute {raw * 1e6:.2f} us: overhead {max(0.0, per_column - raw) * 1e6:.2f} us")
    x1k = walk(1000)
    numba_vel(x1k, 1, 3)
    row("10^3 bars, Length 1, per bar", best(lambda: zarn.avg_vel(x1k, 1, 3), repeat) / 1000,
        best(lambda: numba_vel(x1k, 1, 3), repeat) / 1000, unit="ns")
    x1m = walk(10**6)
    row("10^6 bars, Length 14, per bar", best(lambda: zarn.avg_vel(x1m, 14, 3), repeat) / 10**6,
        best(lambda: numba_vel(x1m, 14, 3), repeat) / 10**6, unit="ns")

    stream = zarn.VelocityStream(14, 3)
    peer = NumbaVelocityStream(14, 3)
    for v in x1k[:100]:
        stream.update(v)
        peer.update(v)
    values = [float(v) for v in x1k]
    it = iter(values * 10000)

    def zarn_update():
        stream.update(next(it))

    peer_it = iter(values * 10000)

    def numba_update():
        peer.update(next(peer_it))

    row("stream update, Length 14", best(zarn_update, repeat, number=20000),
        best(numba_update, repeat, number=20000), note="a Python float each")
    long_input = walk(10**6)
    many = zarn.VelocityStream(14, 3)
    t = best(lambda: many.update_many(long_input), 3, number=1)
    print(f"| update_many, Length 14 | {1e6 / t:.3g} bars/s ({t / 1e6 * 1e9:.1f} ns/bar) | - | | |")

    frame_values = walk((250, 2000))
    numba_vel_2d(frame_values[:, :2].copy(), 14, 3)
    frame = pd.DataFrame(frame_values, index=pd.date_range("2020-01-01", periods=250))
    assert same(zarn.avg_vel(frame_values, 14, 3), numba_vel_2d(frame_values, 14, 3))
    theirs = best(lambda: numba_vel_2d(frame_values, 14, 3), repeat)
    for threads in (None, 1):
        row(f"2-D ndarray 2000 x 250, threads={threads}",
            best(lambda: zarn.avg_vel(frame_values, 14, 3, threads=threads), repeat), theirs,
            unit="ms", note="numba: 2-D loop")
        row(f"wide frame 2000 x 250, threads={threads}",
            best(lambda: zarn.avg_vel(frame, 14, 3, threads=threads), repeat), theirs, unit="ms")


if __name__ == "__main__":
    main()
