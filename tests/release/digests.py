"""A consumer of the installed wheel: the golden digests of the S&P 500
closes through zarn.avg_vel and zarn.avg_acc, on float32 arrays with the
library's marker where a bar has no value.

    python digests.py <sp500-2000.csv> <sp500_digests.csv>
"""

import csv
import sys

import numpy as np

import zarn


def digest(values):
    h = 0xCBF29CE484222325
    for byte in np.ascontiguousarray(values, dtype="<f4").tobytes():
        h = ((h ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return f"{h:016x}"


def main(prices, digests):
    with open(prices, newline="") as f:
        closes = np.array([float(row["close"]) for row in csv.DictReader(f)], dtype=np.float32)
    passed = failed = 0
    with open(digests, newline="") as f:
        for row in csv.DictReader(f):
            length, smooth = int(row["length"]), int(row["smooth"])
            if length < 1 or smooth < 1:
                continue  # refused by the package, as by the engine
            vel = zarn.avg_vel(closes, length, smooth, empty=None, gaps="propagate")
            acc = zarn.avg_acc(closes, length, smooth, empty=None, gaps="propagate")
            if digest(vel) == row["avg_vel"] and digest(acc) == row["avg_acc"]:
                passed += 1
            else:
                failed += 1
                print(f"length {length} smooth {smooth}: digests differ")
    print(f"{passed} passed, {failed} failed")
    return 0 if passed and not failed else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
