"""zarn_sqlite.so through Python's sqlite3: the window functions and the blob
functions against the golden digests, per ticker, under each gap policy, and
the errors (the same cases as the PostgreSQL extension's regression tests)."""

import math
import os
import sqlite3
import struct
from array import array
from pathlib import Path

import pytest

REPOSITORY = Path(__file__).resolve().parents[3]
EXTENSION = os.environ.get("ZARN_SQLITE_EXTENSION",
                           str(REPOSITORY / "build" / "default" / "sql" / "sqlite" / "zarn_sqlite.so"))
DATA_DIR = Path(os.environ.get("ZARN_TEST_DATA_DIR", REPOSITORY.parent / "shared" / "data"))
MARKER_BITS = 0x7F7FC99E
NAN_BITS = 0x7FC00000


def connect():
    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(EXTENSION)
    db.enable_load_extension(False)
    return db


def float32_bits(values):
    """The float32 bit patterns of results read back (None: the marker)."""
    return [MARKER_BITS if v is None else struct.unpack("<I", struct.pack("<f", v))[0]
            for v in values]


def blob_bits(blob):
    return list(struct.unpack(f"<{len(blob) // 4}I", blob))


def digest(bits):
    h = 0xCBF29CE484222325
    for word in bits:
        for shift in (0, 8, 16, 24):
            h = ((h ^ ((word >> shift) & 0xFF)) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return f"{h:016x}"


def as_blob(values):
    return array("f", values).tobytes()


def first_bar(function, length):
    return length if function == "zarn_avg_vel" else 2 * length + 1


@pytest.fixture(scope="module")
def closes():
    path = DATA_DIR / "sp500-2000.csv"
    if not path.is_file():
        pytest.fail(f"no reference data at {path}")
    with open(path) as lines:
        header = next(lines).rstrip("\n").split(",")
        column = header.index("close")
        # float32 from the decimal via double: for these prices the same as
        # parsing the text to binary32 directly.
        return list(array("f", (float(line.split(",")[column]) for line in lines)))


@pytest.fixture(scope="module")
def golden():
    with open(REPOSITORY / "tests" / "data" / "sp500_digests.csv") as lines:
        assert next(lines).strip() == "length,smooth,avg_vel,avg_acc"
        rows = [line.strip().split(",") for line in lines if line.strip()]
    # The functions refuse a length or smooth below 1 (test_bad_arguments).
    rows = [(int(l), int(s), v, a) for l, s, v, a in rows if int(l) >= 1 and int(s) >= 1]
    assert len(rows) > 50
    return rows


@pytest.fixture(scope="module")
def bars(closes):
    """SPX the S&P closes, REV them reversed, TAIL the last 700 halved; rows
    interleaved by day, as a table of several tickers is."""
    db = connect()
    db.execute("CREATE TABLE bars (ticker TEXT, day INTEGER, close REAL)")
    n = len(closes)
    rows = [("SPX", d, closes[d]) for d in range(n)]
    rows += [("REV", d, closes[n - 1 - d]) for d in range(n)]
    rows += [("TAIL", d, closes[d] / 2) for d in range(n - 700, n)]
    rows.sort(key=lambda r: (r[1], r[0]))
    db.executemany("INSERT INTO bars VALUES (?, ?, ?)", rows)
    return db


def window(db, function, length, smooth, *extra, table="bars", price="close"):
    args = "".join(f", '{e}'" for e in extra)
    return db.execute(
        f"SELECT ticker, {function}({price}, {length}, {smooth}{args}) "
        f"OVER (PARTITION BY ticker ORDER BY day) FROM {table} ORDER BY ticker, day").fetchall()


def per_ticker(rows):
    out = {}
    for ticker, value in rows:
        out.setdefault(ticker, []).append(value)
    return out


def golden_results(db, closes, golden, function, **where):
    """Each golden row with its blob over the closes and the values of the
    window over the SPX partition of a table (window()'s table and price)."""
    prices = as_blob(closes)
    return [(row, db.execute(f"SELECT {function}_blob(?, ?, ?)", (prices, row[0], row[1])).fetchone()[0],
             per_ticker(window(db, function, row[0], row[1], **where))["SPX"]) for row in golden]


def golden_drift(results, function):
    """The golden rows whose blob or window digest differs, described."""
    column = 2 if function == "zarn_avg_vel" else 3
    drifted = []
    for row, blob, values in results:
        length, smooth, expected = row[0], row[1], row[column]
        bits = blob_bits(blob)
        first = min(first_bar(function, length), len(bits))
        # Bars without a value are NaN in a blob; the digest counts the marker.
        assert set(bits[:first]) <= {NAN_BITS}
        blob_digest = digest([MARKER_BITS] * first + bits[first:])
        window_digest = digest(float32_bits(values))
        if (blob_digest, window_digest) != (expected, expected):
            drifted.append(f"{function} length {length}, smooth {smooth}: blob {blob_digest}, "
                           f"window {window_digest}")
    return drifted


@pytest.mark.parametrize("function", ["zarn_avg_vel", "zarn_avg_acc"])
def test_blob_and_window_functions_give_the_golden_digests(bars, closes, golden, function):
    drifted = golden_drift(golden_results(bars, closes, golden, function), function)
    assert not drifted, "\n".join(drifted)


@pytest.mark.parametrize("length, smooth", [(1, 1), (3, 3), (14, 5), (50, 30), (1000, 3)])
@pytest.mark.parametrize("function", ["zarn_avg_vel", "zarn_avg_acc"])
def test_each_partition_is_its_own_series(bars, function, length, smooth):
    got = per_ticker(window(bars, function, length, smooth))
    assert sorted(got) == ["REV", "SPX", "TAIL"]
    for ticker, values in got.items():
        closes = [c for (c,) in bars.execute("SELECT close FROM bars WHERE ticker = ? ORDER BY day",
                                             (ticker,))]
        (blob,) = bars.execute(f"SELECT {function}_blob(?, ?, ?)",
                               (as_blob(closes), length, smooth)).fetchone()
        expected = [None if math.isnan(v) else v for v in array("f", blob)]
        assert float32_bits(values) == float32_bits(expected), ticker


SQUARES = [("B", 3, 9), ("A", 2, 4), ("B", 1, 1), ("A", 0, 0), ("B", 0, 0), ("A", 5, 25),
           ("A", 1, 1), ("B", 2, 4), ("A", 4, 16), ("A", 3, 9)]


def table(rows):
    db = connect()
    db.execute("CREATE TABLE t (ticker TEXT, day INTEGER, price)")
    db.executemany("INSERT INTO t VALUES (?, ?, ?)", rows)
    return db


def test_worked_example_in_two_partitions():
    db = table(SQUARES)
    got = db.execute("""
        SELECT ticker, day, zarn_avg_vel(price, 1, 1) OVER w, zarn_avg_vel(price, 1, 1, 'skip', 'empty') OVER w,
               zarn_avg_acc(price, 1, 1) OVER w
        FROM t WINDOW w AS (PARTITION BY ticker ORDER BY day ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW)
        ORDER BY ticker, day""").fetchall()
    vel = [None, 1, 600, 1000, 1400, 1800]
    seed_empty = [None, None, 600, 1000, 1400, 1800]
    acc = [None, None, None, 200, 200, 200]
    assert got == [("A", d, vel[d], seed_empty[d], acc[d]) for d in range(6)] + \
                  [("B", d, vel[d], seed_empty[d], acc[d]) for d in range(4)]


# NaN cannot be stored in SQLite (it reads back as NULL), so a gap in a
# table is NULL, and a NaN result under propagate is NULL too.
GAPPY = [("A", 1, 0), ("A", 2, 1), ("A", 3, None), ("A", 4, 4), ("A", 5, None), ("A", 6, 9),
         ("A", 7, 16), ("B", 1, None), ("B", 2, 2), ("B", 3, 3), ("B", 4, 5)]


@pytest.mark.parametrize("function, gaps, expected", [
    # skip: A's bars with a price are the squares 0, 1, 4, 9, 16.
    ("zarn_avg_vel", "skip", [None, 1, None, 600, None, 1000, 1400, None, None, 1, 400]),
    ("zarn_avg_acc", "skip", [None, None, None, None, None, 200, 200, None, None, None, None]),
    # propagate: the library on NaN from the first gap on.
    ("zarn_avg_vel", "propagate", [None, 1] + [None] * 9),
    ("zarn_avg_acc", "propagate", [None] * 11),
])
def test_gaps_in_windows_and_blobs(function, gaps, expected):
    db = table(GAPPY)
    got = [v for (_, v) in window(db, function, 1, 1, gaps, table="t", price="price")]
    assert got == expected
    # A blob holds the gaps as NaN, and gives NaN for bars without a value.
    for ticker, start in (("A", 0), ("B", 7)):
        prices = [math.nan if p is None else p for (t, _, p) in GAPPY if t == ticker]
        (blob,) = db.execute(f"SELECT {function}_blob(?, 1, 1, ?)", (as_blob(prices), gaps)).fetchone()
        values = [None if math.isnan(v) else v for v in array("f", blob)]
        assert values == expected[start:start + len(prices)], ticker


def test_skipped_gaps_leave_the_other_bars_as_the_series_without_them(closes):
    db = table([("SPX", d, None if d % 7 == 3 else c) for d, c in enumerate(closes)])
    kept = [c for d, c in enumerate(closes) if d % 7 != 3]
    for function in ("zarn_avg_vel", "zarn_avg_acc"):
        values = [v for (_, v) in window(db, function, 14, 5, table="t", price="price")]
        assert all(v is None for d, v in enumerate(values) if d % 7 == 3)
        (blob,) = db.execute(f"SELECT {function}_blob(?, 14, 5)", (as_blob(kept),)).fetchone()
        expected = [None if math.isnan(v) else v for v in array("f", blob)]
        assert float32_bits([v for d, v in enumerate(values) if d % 7 != 3]) == float32_bits(expected)


def test_integer_prices_and_a_look_back_longer_than_the_partition():
    db = table([("A", d, d * d) for d in range(6)])
    assert [v for (_, v) in window(db, "zarn_avg_vel", 1, 1, table="t", price="price")] == \
        [None, 1, 600, 1000, 1400, 1800]
    # No value anywhere, and no memory taken for the look-back.
    assert [v for (_, v) in window(db, "zarn_avg_acc", 2**30 - 1, 3, table="t", price="price")] == [None] * 6


def test_blob_shapes():
    db = connect()
    assert db.execute("SELECT zarn_avg_vel_blob(NULL, 1, 1)").fetchone() == (None,)
    assert db.execute("SELECT zarn_avg_acc_blob(x'', 1, 1)").fetchone() == (b"",)


def error_of(db, sql, parameters=()):
    with pytest.raises(sqlite3.OperationalError) as caught:
        db.execute(sql, parameters).fetchall()
    return str(caught.value)


@pytest.mark.parametrize("call, message", [
    ("zarn_avg_vel(price, 0, 3)", "zarn_avg_vel: length must be a whole number in 1 ... 1073741823, got 0"),
    ("zarn_avg_acc(price, -1, 3)", "zarn_avg_acc: length must be a whole number in 1 ... 1073741823, got -1"),
    ("zarn_avg_vel(price, 1073741824, 3)", "length must be a whole number in 1 ... 1073741823, got 1073741824"),
    ("zarn_avg_vel(price, 2, 0)", "zarn_avg_vel: smooth must be a whole number in 1 ... 2147483647, got 0"),
    ("zarn_avg_vel(price, NULL, 3)", "zarn_avg_vel: length must not be NULL"),
    ("zarn_avg_vel(price, 2.5, 3)", "zarn_avg_vel: length must be a whole number (an integer)"),
    ("zarn_avg_acc(price, 2, 3, NULL)", "zarn_avg_acc: gaps must not be NULL"),
    ("zarn_avg_vel(price, 2, 3, 'Skip')", "gaps must be one of 'skip', 'propagate', 'error', got 'Skip'"),
    ("zarn_avg_vel(price, 2, 3, 'skip', 'none')", "seed must be one of 'value', 'empty', got 'none'"),
    ("zarn_avg_vel(price, day, 1)", "length, smooth, gaps and seed must be the same on every row"),
    ("zarn_avg_vel(ticker, 1, 1)", "zarn_avg_vel: price must be a number or NULL, not text or a blob"),
    ("zarn_avg_vel(price, 1, 1, 'error')",
     "zarn_avg_vel: gap (NULL or NaN price) at row 3 of the window partition"),
])
def test_bad_arguments_in_windows(call, message):
    db = table([(t, d, p) for t, d, p in GAPPY if t == "A"])
    db.execute("UPDATE t SET day = day + 1 WHERE day > 1")  # length from day: 1, then 3 ...
    assert message in error_of(db, f"SELECT {call} OVER (ORDER BY day) FROM t")


@pytest.mark.parametrize("prices, call, message", [
    (as_blob([1, 2, math.nan, 4]), "zarn_avg_vel_blob(?, 1, 1, 'error')",
     "zarn_avg_vel_blob: gap (NaN) at element 2 of prices"),
    (b"\0\0\0\0\0", "zarn_avg_acc_blob(?, 1, 1)",
     "zarn_avg_acc_blob: prices must be a blob of float32 values (4 bytes each), got 5 bytes"),
    ("1,2,3", "zarn_avg_vel_blob(?, 1, 1)", "zarn_avg_vel_blob: prices must be a blob of float32 values"),
    (as_blob([1, 2]), "zarn_avg_vel_blob(?, 0, 1)", "zarn_avg_vel: length must be a whole number"),
    (as_blob([1, 2]), "zarn_avg_acc_blob(?, 1, 1, 'sometimes')", "gaps must be one of"),
])
def test_bad_arguments_in_blobs(prices, call, message):
    assert message in error_of(connect(), f"SELECT {call}", (prices,))


FRAME = "each row's window frame must run from UNBOUNDED PRECEDING to that row"
NOT_WINDOW = "zarn_avg_vel needs OVER (PARTITION BY ... ORDER BY ...) with the default frame"


def refused_frame(frame):
    return f"zarn_avg_vel: the window frame '{frame}' is refused"


@pytest.mark.parametrize("over, message", [
    ("OVER (PARTITION BY ticker ORDER BY day ROWS BETWEEN 2 PRECEDING AND CURRENT ROW)",
     refused_frame("ROWS BETWEEN 2 PRECEDING AND CURRENT ROW")),
    ("OVER (PARTITION BY ticker ORDER BY day ROWS BETWEEN UNBOUNDED PRECEDING AND 1 FOLLOWING)",
     refused_frame("ROWS BETWEEN UNBOUNDED PRECEDING AND 1 FOLLOWING")),
    ("OVER (PARTITION BY ticker ORDER BY day ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING)",
     refused_frame("ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING")),
    ("over (partition by ticker order by day rows between unbounded preceding and unbounded following)",
     refused_frame("ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING")),
    ("OVER (PARTITION BY ticker ORDER BY day ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW "
     "EXCLUDE CURRENT ROW)",
     refused_frame("ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW EXCLUDE CURRENT ROW")),
    ("OVER w2 FROM t WINDOW w AS (PARTITION BY ticker), w2 AS (w ORDER BY day GROUPS 1 PRECEDING)",
     refused_frame("GROUPS 1 PRECEDING")),
    ("OVER (PARTITION BY ticker ORDER BY day RANGE UNBOUNDED PRECEDING EXCLUDE NO OTHERS)",
     refused_frame("RANGE UNBOUNDED PRECEDING EXCLUDE NO OTHERS")),
    # No ORDER BY, or one with ties: the default frame holds several rows at once.
    ("OVER (PARTITION BY ticker)", FRAME),
    ("OVER (PARTITION BY ticker ORDER BY day / 2)", FRAME),
    # Without OVER it would be an aggregate over rows in no given order.
    ("", NOT_WINDOW),
])
def test_other_frames_are_refused(over, message):
    db = table(SQUARES)
    sql = f"SELECT zarn_avg_vel(price, 1, 1) {over}"
    assert message in error_of(db, sql if " FROM t" in over else sql + " FROM t")


@pytest.mark.parametrize("n", [1, 2, 3, 4, 5, 100])
def test_a_bounded_frame_is_refused_whatever_the_partition(n):
    # A's 6 rows: a frame of n PRECEDING drops rows only when n < 5, yet it
    # is refused for every n, before the first row.
    db = table(SQUARES)
    sql = (f"SELECT zarn_avg_vel(price, 1, 1) OVER (PARTITION BY ticker ORDER BY day "
           f"ROWS BETWEEN {n} PRECEDING AND CURRENT ROW) FROM t")
    assert refused_frame(f"ROWS BETWEEN {n} PRECEDING AND CURRENT ROW") in error_of(db, sql)


@pytest.mark.parametrize("over", [
    "OVER (PARTITION BY ticker ORDER BY day ROWS UNBOUNDED PRECEDING)",
    "OVER (PARTITION BY ticker ORDER BY day RANGE BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW)",
    "OVER w2 FROM t WINDOW w AS (PARTITION BY ticker), w2 AS (w ORDER BY day)",
    # Frames of other calls, in strings, comments and names are not ours.
    "OVER (PARTITION BY ticker ORDER BY day), sum(price) OVER (ORDER BY day ROWS 2 PRECEDING), "
    "'OVER (ROWS 1 PRECEDING)' AS \"rows\" /* ROWS 1 PRECEDING */",
])
def test_the_allowed_frames_give_the_series(over):
    db = table(SQUARES)
    sql = f"SELECT ticker, zarn_avg_vel(price, 1, 1) {over}"
    rows = db.execute(sql if " FROM t" in over else sql + " FROM t").fetchall()
    a = [row[1] for row in rows if row[0] == "A"]
    assert a == [None, 1.0, 600.0, 1000.0, 1400.0, 1800.0]


def test_integer_prices_are_rounded_once():
    # 2^60 + 2^36 + 1 is nearer 2^60 + 2^37 than 2^60 as a float; through a
    # double (2^60 + 2^36, a tie) it would round to even, 2^60.
    big = 2**60 + 2**36 + 1
    db = table([("A", 0, 0), ("A", 1, big)])
    (value,) = db.execute("SELECT zarn_avg_vel(price, 1, 1) OVER (ORDER BY day) FROM t "
                          "ORDER BY day DESC LIMIT 1").fetchone()
    assert value == float(2**60 + 2**37)


def test_a_long_blob_call_stops_when_interrupted():
    # About a minute of work at this length; interrupted after 0.3 s it
    # stops between two blocks, long before.
    import threading
    import time
    db = connect()
    prices = as_blob([100.0 + (j % 7) for j in range(2_000_000)])
    timer = threading.Timer(0.3, db.interrupt)
    timer.start()
    start = time.monotonic()
    try:
        with pytest.raises(sqlite3.OperationalError, match="interrupted"):
            db.execute("SELECT zarn_avg_vel_blob(?, 1000000, 3)", (prices,)).fetchone()
    finally:
        timer.cancel()
    assert time.monotonic() - start < 20
    # The connection works on.
    assert db.execute("SELECT length(zarn_avg_vel_blob(?, 1, 1))", (as_blob([1, 2]),)).fetchone() == (8,)


@pytest.fixture
def fast_math_module(tmp_path):
    """The checkout's -Ofast module (tests/support/fast_math_module.c),
    loaded into this process: its start-up code sets flush-to-zero and
    denormals-are-zero, set_ftz() does it in any case, clear_ftz() undoes
    it. The calls run on this thread, as the connection's do."""
    import ctypes
    import platform
    import shutil
    import subprocess

    if platform.machine().lower() not in ("x86_64", "amd64", "i686", "i386"):
        pytest.skip("the MXCSR probe is for x86")
    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None:
        pytest.skip("no C compiler to build the -Ofast module")
    library = tmp_path / "fastmath.so"
    subprocess.run([compiler, "-Ofast", "-shared", "-fPIC",
                    str(REPOSITORY / "tests" / "support" / "fast_math_module.c"), "-o", str(library)],
                   check=True)
    module = ctypes.CDLL(str(library))
    module.halve.restype = ctypes.c_float
    module.halve.argtypes = [ctypes.c_float]
    return module


def test_a_process_whose_mode_an_ofast_module_set_to_flush_to_zero_gets_the_digests(
        closes, golden, fast_math_module):
    # Subnormal prices, which flushing would change: their results in the
    # default mode, before the mode is set.
    tiny = [(j % 5) * 3e-39 for j in range(400)]
    tiny_blob = as_blob(tiny)
    db = table([("SPX", d, c) for d, c in enumerate(closes)] + [("TINY", j, v) for j, v in enumerate(tiny)])

    def tiny_results():
        return [(db.execute(f"SELECT {f}_blob(?, 4, 3)", (tiny_blob,)).fetchone()[0],
                 per_ticker(window(db, f, 4, 3, table="t", price="price"))["TINY"])
                for f in ("zarn_avg_vel", "zarn_avg_acc")]

    default = tiny_results()
    fast_math_module.set_ftz()
    try:
        assert fast_math_module.mxcsr() & 0x8040 == 0x8040
        assert fast_math_module.halve(1e-38) == 0.0  # the process flushes now
        results = {f: golden_results(db, closes, golden, f, table="t", price="price")
                   for f in ("zarn_avg_vel", "zarn_avg_acc")}
        flushed = tiny_results()
        assert fast_math_module.mxcsr() & 0x8040 == 0x8040  # the process's mode is left as it was
    finally:
        # Python's own float32 conversions below, and the other tests, in
        # the default mode again.
        fast_math_module.clear_ftz()
    drifted = [d for f, r in results.items() for d in golden_drift(r, f)]
    assert not drifted, "\n".join(drifted)
    assert [blob_bits(b) for b, _ in flushed] == [blob_bits(b) for b, _ in default]
    assert [float32_bits(w) for _, w in flushed] == [float32_bits(w) for _, w in default]
