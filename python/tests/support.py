"""Helpers shared by the tests: the checkout's files, the reference data and
bit comparison."""

import os
from pathlib import Path

import numpy as np
import pytest

REPOSITORY = Path(__file__).resolve().parents[2]
DATA_DIR = Path(os.environ.get("ZARN_TEST_DATA_DIR", REPOSITORY.parent / "shared" / "data"))
SP500_CSV = DATA_DIR / "sp500-2000.csv"
DIGESTS_CSV = REPOSITORY / "tests" / "data" / "sp500_digests.csv"


def sp500_closes():
    """The closes of the reference series as float32, or a skip."""
    if not SP500_CSV.is_file():
        pytest.skip(f"no reference data at {SP500_CSV}")
    with open(SP500_CSV) as lines:
        header = next(lines).rstrip("\n").split(",")
        column = header.index("close")
        # Through float64: for these six-decimal prices that rounds to the
        # same float32 as parsing the text straight to binary32 does.
        closes = [float(line.split(",")[column]) for line in lines]
    return np.array(closes, dtype=np.float64).astype(np.float32)


def golden_digests():
    """(length, smooth, velocity digest, acceleration digest) rows of the
    golden digests file every language's tests share."""
    with open(DIGESTS_CSV) as lines:
        assert next(lines).strip() == "length,smooth,avg_vel,avg_acc"
        rows = [(int(l), int(s), int(v, 16), int(a, 16))
                for l, s, v, a in (line.strip().split(",") for line in lines if line.strip())]
    assert rows, f"no rows found in {DIGESTS_CSV}"
    return rows


def digest(values):
    """FNV-1a 64 over the little-endian bits of float32 values: the digest of
    the C++ tests."""
    h = 0xCBF29CE484222325
    for byte in bits(values).astype("<u4").tobytes():
        h = ((h ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def bits(values):
    """The float32 bit patterns, NaNs included: every NaN the library writes
    is 0x7FC00000."""
    return np.asarray(values, dtype=np.float32).view(np.uint32)


def assert_same_bits(actual, expected):
    actual_bits, expected_bits = bits(actual), bits(expected)
    assert actual_bits.shape == expected_bits.shape
    differ = np.flatnonzero(actual_bits != expected_bits)
    assert differ.size == 0, "bars differ: " + ", ".join(
        f"[{j}] expected {expected_bits[j]:08X}, got {actual_bits[j]:08X}" for j in differ[:10])


def _shared_library():
    """The two C functions of the shared library the checkout's build made
    (or ZARN_LIBRARY), through ctypes: a reference apart from the package's
    own compiled-in core. None when there is no such library."""
    import ctypes

    path = os.environ.get("ZARN_LIBRARY") or REPOSITORY / "build" / "default" / "src" / "libzarn.so"
    if not Path(path).is_file():
        return None
    library = ctypes.CDLL(str(path))
    pointer = ctypes.POINTER(ctypes.c_float)
    functions = {}
    for name, key in (("Zarn_Avg_Vel", "avg_vel"), ("Zarn_Avg_Acc", "avg_acc")):
        function = getattr(library, name)
        function.argtypes = (pointer, ctypes.c_int, ctypes.c_int, ctypes.c_int, pointer)
        function.restype = None
        functions[key] = function
    return functions, pointer


_SHARED = _shared_library()


def c_result(function, values, length, smooth):
    """The C function itself on values as given: Zarn_Avg_Vel for
    zarn.avg_vel, Zarn_Avg_Acc for zarn.avg_acc, marker kept; from the
    shared library when built, else from the package's compiled-in core."""
    values = np.ascontiguousarray(values, dtype=np.float32)
    if _SHARED is None:
        from zarn import _zarn

        return _zarn.raw({"avg_vel": 0, "avg_acc": 1}[function.__name__], values, length, smooth)
    functions, pointer = _SHARED
    out = np.empty_like(values)
    functions[function.__name__](values.ctypes.data_as(pointer), length, smooth, values.size,
                                 out.ctypes.data_as(pointer))
    return out
