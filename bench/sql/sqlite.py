"""Rows per second of the SQLite extension: the window function against the
blob function and against reading the rows out into the C library and
writing the results back, for one ticker and for 1,000 tickers at each size.
Each way runs twice and the faster run counts.

    cmake --workflow --preset default
    /usr/bin/python3 bench/sql/sqlite.py [ROWS ...]   (default 100000 1000000 10000000)
"""

import ctypes
import math
import sqlite3
import sys
import time
from array import array
from pathlib import Path

TOP = Path(__file__).resolve().parents[2]
EXTENSION = TOP / "build" / "default" / "sql" / "sqlite" / "zarn_sqlite.so"
LIBRARY = ctypes.CDLL(str(TOP / "build" / "default" / "src" / "libzarn.so"))
LENGTH, SMOOTH = 14, 5
WINDOW = "WINDOW w AS (PARTITION BY ticker ORDER BY day)"


def best_of_two(run):
    times = []
    for _ in range(2):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def report(rows, tickers, method, seconds):
    print(f"{rows:10d} {tickers:8d}  {method:36s} {seconds:9.3f} s {rows / seconds:12.0f} rows/s "
          f"{seconds * 1e9 / rows:8.1f} ns/row", flush=True)


def bars(rows, tickers):
    """A day of all tickers after another, as a table of bars grows."""
    for i in range(rows):
        yield (f"T{i % tickers:04d}", i // tickers,
               1000 + 100 * math.sin(i / 5000.0) + (i * 7919 % 1000) / 100.0)


def roundtrip(db):
    rows = db.execute("SELECT ticker, day, close FROM bars ORDER BY ticker, day").fetchall()
    out = []
    start = 0
    while start < len(rows):
        end = start
        ticker = rows[start][0]
        while end < len(rows) and rows[end][0] == ticker:
            end += 1
        closes = array("f", (r[2] for r in rows[start:end]))
        vel = array("f", bytes(4 * len(closes)))
        address = closes.buffer_info()[0]
        LIBRARY.Zarn_Avg_Vel(ctypes.c_void_p(address), LENGTH, SMOOTH, len(closes),
                             ctypes.c_void_p(vel.buffer_info()[0]))
        out.extend((ticker, rows[j][1], None if j - start < LENGTH else vel[j - start])
                   for j in range(start, end))
        start = end
    db.execute("DROP TABLE IF EXISTS r")
    db.execute("CREATE TABLE r (ticker TEXT, day INTEGER, avg_vel REAL)")
    db.executemany("INSERT INTO r VALUES (?, ?, ?)", out)


def main(sizes):
    print(f"{'rows':>10} {'tickers':>8}  {'method':36s} {'time':>11} {'rate':>19} {'per row':>15}")
    for rows in sizes:
        for tickers in (1, 1000):
            db = sqlite3.connect(":memory:")
            db.enable_load_extension(True)
            db.load_extension(str(EXTENSION))
            db.execute("CREATE TABLE bars (ticker TEXT, day INTEGER, close REAL, PRIMARY KEY (ticker, day))")
            db.executemany("INSERT INTO bars VALUES (?, ?, ?)", bars(rows, tickers))
            # The blob form: each ticker's closes stored as one float32 blob.
            db.execute("CREATE TABLE series (ticker TEXT PRIMARY KEY, closes BLOB)")
            series = {}
            for ticker, close in db.execute("SELECT ticker, close FROM bars ORDER BY ticker, day"):
                series.setdefault(ticker, array("f")).append(close)
            db.executemany("INSERT INTO series VALUES (?, ?)",
                           ((t, c.tobytes()) for t, c in series.items()))
            db.commit()

            def query(sql):
                return lambda: db.execute(sql).fetchall()

            report(rows, tickers, "lag() window (the window's own cost)",
                   best_of_two(query(f"SELECT count(v) FROM (SELECT lag(close) OVER w AS v FROM bars {WINDOW})")))
            report(rows, tickers, "zarn_avg_vel window", best_of_two(query(
                f"SELECT count(v) FROM (SELECT zarn_avg_vel(close, {LENGTH}, {SMOOTH}) OVER w AS v FROM bars {WINDOW})")))
            report(rows, tickers, "zarn_avg_acc window", best_of_two(query(
                f"SELECT count(v) FROM (SELECT zarn_avg_acc(close, {LENGTH}, {SMOOTH}) OVER w AS v FROM bars {WINDOW})")))
            report(rows, tickers, "zarn_avg_vel_blob over stored blobs", best_of_two(query(
                f"SELECT sum(length(zarn_avg_vel_blob(closes, {LENGTH}, {SMOOTH}))) FROM series")))

            def window_into_table():
                db.execute("DROP TABLE IF EXISTS r")
                db.execute(f"CREATE TABLE r AS SELECT ticker, day, zarn_avg_vel(close, {LENGTH}, {SMOOTH}) "
                           f"OVER w AS avg_vel FROM bars {WINDOW}")

            report(rows, tickers, "zarn_avg_vel window into a table", best_of_two(window_into_table))
            report(rows, tickers, "read out, C library, write back", best_of_two(lambda: roundtrip(db)))
            db.close()


if __name__ == "__main__":
    main([int(a) for a in sys.argv[1:]] or [100000, 1000000, 10000000])
