"""The package's reader of price files (the zarn tool's, compiled in)
against pandas.read_csv on the same file: the prices as float32 and the
dates as datetime64, what each needs to give a series to compute on. One
process each, so that the peak memory is the reader's; run it under
farm-bench for the whole process's time and memory:

    farm-bench -n 3 -- build/python-venv/bin/python bench/python/reader_vs_pandas.py zarn FILE
    farm-bench -n 3 -- build/python-venv/bin/python bench/python/reader_vs_pandas.py pandas FILE
"""

import sys
import time


def main():
    which, path = sys.argv[1], sys.argv[2]
    start = time.perf_counter()
    if which == "zarn":
        from zarn import _prices

        bars = _prices.read(path)
        prices, times = bars.prices, bars.times
    else:
        import pandas as pd

        frame = pd.read_csv(path, usecols=["date", "close"], dtype={"close": "float32"})
        times = pd.to_datetime(frame["date"], format="%Y-%m-%d %H:%M:%S").to_numpy()
        prices = frame["close"].to_numpy()
    print(f"{which}: {prices.size} bars, {time.perf_counter() - start:.2f} s in process, "
          f"last {times[-1]} {prices[-1]}")


if __name__ == "__main__":
    main()
