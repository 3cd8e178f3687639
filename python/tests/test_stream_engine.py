"""The streams as the engine makes them: the shared stream table every
binding reads, the saved states every binding loads, preview, the saved
bytes and what a stream refuses."""

import copy
import csv
import pickle
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import zarn
from support import REPOSITORY, assert_same_bits

DATA = REPOSITORY / "tests" / "data"
STREAMS_TABLE = DATA / "streams.csv"
SAVED = DATA / "saved_states"
CLASSES = {"velocity": zarn.VelocityStream, "acceleration": zarn.AccelerationStream}
PAIRS = pytest.mark.parametrize("stream, batch", [
    (zarn.VelocityStream, zarn.avg_vel), (zarn.AccelerationStream, zarn.avg_acc)],
    ids=["velocity", "acceleration"])
PRICES = (100 + np.cumsum(np.sin(np.arange(40) / 3.0))).astype(np.float32)


def from_hex(text):
    return np.uint32(int(text, 16)).view(np.float32)


def hex_of(value):
    return f"{int(np.float32(value).view(np.uint32)):08x}"


def table_cases():
    """The rows of the stream table, grouped by case."""
    with open(STREAMS_TABLE, newline="") as lines:
        rows = list(csv.DictReader(lines))
    assert rows and list(rows[0]) == ["case", "kind", "length", "smooth", "gaps", "seed", "op",
                                      "input", "expected"]
    cases = {}
    for row in rows:
        cases.setdefault(row["case"], []).append(row)
    return cases


CASES = table_cases()


def new_stream(row):
    options = {"empty": None, "gaps": row["gaps"]}  # the raw marker: the table's bits
    if row["kind"] == "velocity":
        options["seed"] = row["seed"]
    return CLASSES[row["kind"]](int(row["length"]), int(row["smooth"]), **options)


@pytest.mark.parametrize("case", list(CASES))
def test_every_row_of_the_stream_table_gives_its_bits(case):
    rows = CASES[case]
    assert rows[0]["op"] == "new"
    stream = new_stream(rows[0])
    for number, row in enumerate(rows[1:], 2):
        where = f"case {case}, row {number} of the case: {row}"
        op = row["op"]
        if op in ("update", "preview"):
            call = stream.update if op == "update" else stream.preview
            value = from_hex(row["input"])
            if row["expected"] == "gap":
                with pytest.raises(ValueError, match=r"gap \(NaN\) at bar \d+ of the stream"):
                    call(value)
            else:
                assert hex_of(call(value)) == row["expected"], where
        elif op == "roundtrip":
            stream = type(stream).from_bytes(stream.to_bytes())
        elif op == "reset":
            stream.reset()
            assert stream.bars == 0
        else:
            pytest.fail(f"unknown op {op!r}: {where}")


def saved_cases():
    if not (SAVED / "next.csv").is_file():
        return []
    with open(SAVED / "next.csv", newline="") as lines:
        rows = list(csv.DictReader(lines))
    files = {}
    for row in rows:
        files.setdefault(row["file"], []).append(row)
    return sorted(files.items())


@pytest.mark.parametrize("name, rows", saved_cases(), ids=lambda v: v if isinstance(v, str) else "")
def test_a_state_saved_by_the_engine_loads_and_goes_on(name, rows):
    data = (SAVED / name).read_bytes()
    stream = CLASSES[name.split(".")[0]].from_bytes(data)
    # Saved again, the state is the same bytes: one format for every binding.
    assert stream.to_bytes() == data
    assert (stream.length, stream.smooth, stream.gaps, stream.empty) == (5, 3, "skip", None)
    for row in rows:
        assert hex_of(stream.update(from_hex(row["input"]))) == row["expected"], row


def test_the_saved_states_are_there():
    # The lead commits them; the table test above reads them.
    assert saved_cases(), f"no saved states in {SAVED}"


@PAIRS
@pytest.mark.parametrize("at", [0, 3, 12, 39])
def test_preview_is_the_update_it_does_not_make(stream, batch, at):
    s = stream(3, 2, empty=None)
    s.update_many(PRICES[:at])
    before = s.to_bytes()
    for price in (PRICES[at], np.nan, np.inf, 1e30):
        preview = s.preview(price)
        assert s.to_bytes() == before
        twin = copy.copy(s)
        assert_same_bits([preview], [twin.update(price)])
    assert_same_bits(s.update_many(PRICES[at:]), batch(PRICES, 3, 2, empty=None)[at:])


@PAIRS
def test_a_pickle_holds_the_saved_bytes(stream, batch):
    s = stream(4, 3, gaps="error")
    s.update_many(PRICES[:17])
    data = s.to_bytes()
    assert data.startswith(b"ZARNSTRM")
    pickled = pickle.dumps(s)
    assert data in pickled
    for twin in (pickle.loads(pickled), stream.from_bytes(bytearray(data)),
                 stream.from_bytes(memoryview(data))):
        assert type(twin) is stream and twin.to_bytes() == data and twin.gaps == "error"
        assert_same_bits(twin.update_many(PRICES[17:]), batch(PRICES, 4, 3)[17:])


@pytest.mark.parametrize("data, error, message", [
    (b"", ValueError, "not a stream's saved state"),
    (b"ZARNSTRM", ValueError, "not a stream's saved state"),
    (b"x" * 200, ValueError, "not a stream's saved state"),
    ("ZARNSTRM", TypeError, "saved state is bytes, not str"),
    (None, TypeError, "saved state is bytes, not NoneType"),
])
def test_bytes_that_are_no_saved_state_are_refused(data, error, message):
    with pytest.raises(error, match=message):
        zarn.VelocityStream.from_bytes(data)


def test_a_saved_state_with_a_change_or_cut_short_is_refused():
    s = zarn.AccelerationStream(3, 2)
    s.update_many(PRICES)
    data = s.to_bytes()
    for broken in (data[:-1], data[:40], data[:-4] + bytes(4),
                   data[:8] + (99).to_bytes(4, "little") + data[12:]):
        with pytest.raises(ValueError, match="not a stream's saved state"):
            zarn.AccelerationStream.from_bytes(broken)
    with pytest.raises(ValueError, match="an acceleration stream: load them with "
                                         "AccelerationStream.from_bytes"):
        zarn.VelocityStream.from_bytes(data)
    # A refused state leaves a stream as it was.
    kept = zarn.AccelerationStream(3, 2)
    with pytest.raises(ValueError):
        kept.__setstate__(data[:-1])
    assert kept.bars == 0 and kept.length == 3


@PAIRS
def test_a_stream_never_initialized_is_refused(stream, batch):
    bare = stream.__new__(stream)
    for call in (lambda: bare.update(1.0), lambda: bare.preview(1.0),
                 lambda: bare.update_many([1.0]), bare.reset, bare.to_bytes,
                 lambda: copy.copy(bare), lambda: pickle.dumps(bare), lambda: bare.bars,
                 lambda: bare.length):
        with pytest.raises(ValueError, match="never initialized"):
            call()
    assert "not initialized" in repr(bare)
    bare.__init__(2, 2)  # late, but then it works
    assert_same_bits(bare.update_many(PRICES), batch(PRICES, 2, 2))


def test_the_native_base_type_is_not_exposed():
    from zarn import _zarn

    assert not hasattr(_zarn, "Stream")
    for cls in (zarn.VelocityStream, zarn.AccelerationStream):
        native = cls.__mro__[1]
        assert native.__mro__ == (native, object)
        # The native types themselves pickle as they are.
        s = native(2, 2)
        s.update(1.0)
        assert type(pickle.loads(pickle.dumps(s))) is native


def test_the_largest_length_is_fed_within_two_gigabytes_of_address_space():
    # A stream's memory grows with the bars fed: at Length 2**30 - 1 a
    # thousand bars cost a few kilobytes, whatever the length promises.
    code = ("import resource, numpy, zarn\n"
            "resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))\n"
            "for cls in (zarn.VelocityStream, zarn.AccelerationStream):\n"
            "    s = cls(2**30 - 1, 3)\n"
            "    out = s.update_many(numpy.arange(1000, dtype=numpy.float32))\n"
            "    assert numpy.isnan(out).all() and s.bars == 1000\n"
            "    s.update(1.0); s.preview(2.0); t = cls.from_bytes(s.to_bytes())\n"
            "    assert t.bars == 1001\n"
            "    del s, t\n"
            "print('fed')\n")
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         timeout=120, env={"PYTHONPATH": str(Path(zarn.__file__).parents[1]),
                                           "OPENBLAS_NUM_THREADS": "1"})
    assert run.returncode == 0 and run.stdout == "fed\n", run.stderr
