import numpy as np
import pytest

import zarn
from support import assert_same_bits, sp500_closes

MARKER = np.uint32(zarn.EMPTY_VALUE_BITS).view(np.float32)
PAIRS = pytest.mark.parametrize("stream, batch", [
    (zarn.VelocityStream, zarn.avg_vel), (zarn.AccelerationStream, zarn.avg_acc)],
    ids=["velocity", "acceleration"])


def streamed(stream, values):
    return np.array([stream.update(v) for v in values], dtype=np.float32)


@PAIRS
@pytest.mark.parametrize("length, smooth", [
    (1, 1), (2, 2), (3, 9), (14, 3), (50, 30), (250, 9)])
def test_every_bar_of_sp500_equals_the_batch_result(stream, batch, length, smooth):
    closes = sp500_closes()
    assert_same_bits(streamed(stream(length, smooth, empty=None), closes),
                     batch(closes, length, smooth, empty=None))


# Values the library takes as numbers: NaN (propagated), infinities, the
# marker itself, signed zeros, the largest float, huge jumps.
AWKWARD = np.array([1.0, -0.0, 0.0, 3.0, np.nan, 2.0, 5.0, np.inf, 4.0, 6.0, 3.4e38, -3.4e38,
                    7.0, 8.0, np.float32(MARKER), 1e-45, 9.0, 11.0, -np.inf, 12.0, 10.0,
                    13.5, 14.25, 15.0, 16.0, 15.5, 17.0, 18.0, 19.0, 20.0], dtype=np.float32)


@PAIRS
@pytest.mark.parametrize("length", [1, 2, 3, 5])
@pytest.mark.parametrize("smooth", [1, 2, 3, 2**31 - 1])
@pytest.mark.parametrize("start", [0, 5, 8], ids=lambda s: f"from {s}")
def test_special_values_stream_as_in_batch(stream, batch, length, smooth, start):
    values = AWKWARD[start:]
    raw = {"empty": None, "gaps": "propagate"}
    assert_same_bits(streamed(stream(length, smooth, **raw), values),
                     batch(values, length, smooth, **raw))


@PAIRS
def test_update_takes_numbers_as_a_host_passes_them(stream, batch):
    values = [100, 100.7, np.float64(99.9), np.int64(101), np.float32(102.05), 101.0, 103.4]
    got = streamed(stream(2, 3), values)
    assert_same_bits(got, batch(np.array(values, dtype=np.float64), 2, 3))


@PAIRS
@pytest.mark.parametrize("empty, before", [(np.nan, np.nan), (None, MARKER), (0.0, 0.0), (-1, -1)])
def test_bars_without_a_value_are_empty(stream, batch, empty, before):
    s = stream(3, 3, empty=empty)
    got = streamed(s, [1.0, 2.0, 4.0, 7.0, 11.0, 16.0, 22.0, 29.0, 37.0])
    assert_same_bits(got, batch([1.0, 2.0, 4.0, 7.0, 11.0, 16.0, 22.0, 29.0, 37.0], 3, 3,
                                empty=empty))
    assert_same_bits(got[:1], [before])
    assert (s.length, s.smooth, s.bars) == (3, 3, 9)


@PAIRS
def test_the_largest_length_costs_only_the_bars_fed(stream, batch):
    s = stream(2**30 - 1, 3)
    assert_same_bits(streamed(s, np.arange(1000, dtype=np.float32)), np.full(1000, np.nan))


@PAIRS
@pytest.mark.parametrize("arguments, error, message", [
    ((0, 3), ValueError, r"length must be a whole number in 1 \.\.\. 1073741823, got 0"),
    ((2**30, 3), ValueError, r"length must be a whole number in 1 \.\.\. 1073741823"),
    ((True, 3), TypeError, r"length must be a whole number \(int\)"),
    ((2.0, 3), TypeError, r"length must be a whole number \(int\)"),
    ((14, 0), ValueError, r"smooth must be a whole number in 1 \.\.\. 2147483647, got 0"),
    ((14, 2**31), ValueError, r"smooth must be a whole number in 1 \.\.\. 2147483647"),
    ((14, None), TypeError, r"smooth must be a whole number \(int\)"),
])
def test_construction_refuses_bad_arguments(stream, batch, arguments, error, message):
    with pytest.raises(error, match=message):
        stream(*arguments)


@PAIRS
@pytest.mark.parametrize("value, error, message", [
    ("1.5", TypeError, "value must be a real number, not str"),
    (None, TypeError, "value must be a real number, not NoneType"),
    ([1.0], TypeError, "value must be a real number, not list"),
    (True, TypeError, "value must be a real number, not bool"),
    (np.bool_(False), TypeError, "value must be a real number, not bool"),
    (1j, TypeError, "value must be a real number, not complex"),
    (10**400, ValueError, "value 1000.* is too large for a float"),
])
def test_update_refuses_a_value_that_is_not_a_number(stream, batch, value, error, message):
    s = stream(1, 1)
    s.update(1.0)
    with pytest.raises(error, match=message):
        s.update(value)
    # A refused value is not a bar.
    assert s.bars == 1
    assert_same_bits([s.update(2.0), s.update(4.0)], batch([1.0, 2.0, 4.0], 1, 1)[1:])


def test_repr_shows_every_setting():
    assert repr(zarn.VelocityStream(14, 3, empty=None, gaps="error", seed="empty")) == \
        "VelocityStream(length=14, smooth=3, empty=None, gaps='error', seed='empty')"
    assert repr(zarn.AccelerationStream(2, 5, empty=-1)) == \
        "AccelerationStream(length=2, smooth=5, empty=-1.0, gaps='skip')"


def test_streams_made_and_dropped_leave_their_classes_alive():
    # A stream released its class once too often: the class died with the
    # streams, and the interpreter crashed at exit.
    import subprocess
    import sys
    from pathlib import Path

    code = ("import copy, pickle, sys, zarn\n"
            "before = sys.getrefcount(zarn.VelocityStream)\n"
            "for _ in range(20000):\n"
            "    s = zarn.AccelerationStream(2, 2); s.update(1.0)\n"
            "    t = copy.copy(zarn.VelocityStream(2, 2)); pickle.loads(pickle.dumps(t))\n"
            "del s, t\n"
            "assert sys.getrefcount(zarn.VelocityStream) == before\n")
    env = {"PYTHONPATH": str(Path(zarn.__file__).resolve().parents[1])}
    run = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                         timeout=120)
    assert run.returncode == 0, run.stderr
