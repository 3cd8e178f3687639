"""Writes a price file for the reader's benchmarks: one-minute OHLCV bars of
a random walk, a header and N rows, the dates in ISO form (2020-01-02
09:30:00) or with month names (Jan 02 2020 09:30), oldest or newest first.

    /usr/bin/python3 bench/python/price_file.py --rows 10000000 --dates iso --newest-first build/bench-iso.csv
"""

import argparse
import datetime

import numpy as np


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("output")
    parser.add_argument("--rows", type=int, default=10_000_000)
    parser.add_argument("--dates", choices=["iso", "month-names"], default="iso")
    parser.add_argument("--newest-first", action="store_true")
    args = parser.parse_args()
    rng = np.random.default_rng(7)
    close = np.round(1000 + np.cumsum(rng.normal(0, 0.5, args.rows)), 2)
    spread = np.round(rng.random(args.rows), 2)
    volume = rng.integers(0, 100_000, args.rows)
    start = datetime.datetime(2000, 1, 3)
    form = "%Y-%m-%d %H:%M:%S" if args.dates == "iso" else "%b %d %Y %H:%M"
    # Minutes as text: one strftime per day, the minutes filled in.
    order = range(args.rows - 1, -1, -1) if args.newest_first else range(args.rows)
    with open(args.output, "w") as out:
        out.write("date,open,high,low,close,volume\n")
        day_text, day_index = None, -1
        for i in order:
            day, minute = divmod(570 + i, 1440)  # from 09:30 on the first day
            if day != day_index:
                day_index = day
                day_text = (start + datetime.timedelta(days=day)).strftime(form)
            h, m = divmod(minute, 60)
            if args.dates == "iso":
                stamp = f"{day_text[:11]}{h:02d}:{m:02d}:00"
            else:
                stamp = f"{day_text[:12]}{h:02d}:{m:02d}"
            c, s = close[i], spread[i]
            out.write(f"{stamp},{c - s / 2:.2f},{c + s:.2f},{c - s:.2f},{c:.2f},{volume[i]}\n")


if __name__ == "__main__":
    main()
