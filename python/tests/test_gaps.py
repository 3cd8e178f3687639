import copy
import pickle

import numpy as np
import pandas as pd
import pytest

import zarn
from support import assert_same_bits, c_result

MARKER = np.uint32(zarn.EMPTY_VALUE_BITS).view(np.float32)
LENGTH, SMOOTH = 2, 3
PRICES = 100 + np.cumsum(np.sin(np.arange(24) / 3.0)).astype(np.float32)


def with_gaps(*bars):
    values = PRICES.copy()
    values[list(bars)] = np.nan
    return values


SERIES = {
    "no gap": PRICES,
    "leading gaps": with_gaps(0, 1, 2, 3, 4),
    "gaps inside": with_gaps(6, 7, 11),
    "trailing gap": with_gaps(23),
    # Fewer bars with a value than the look-back needs.
    "sparse": with_gaps(*range(1, 24, 2), *range(2, 20, 2)),
    "all gaps": np.full(24, np.nan, dtype=np.float32),
}
STREAMS = {zarn.avg_vel: zarn.VelocityStream, zarn.avg_acc: zarn.AccelerationStream}
DATES = pd.date_range("2021-03-01", periods=24, freq="B", name="date")


def as_array(function, values, **options):
    return function(values, LENGTH, SMOOTH, **options)


def as_series(function, values, **options):
    got = function(pd.Series(values, index=DATES, name="AAPL"), LENGTH, SMOOTH, **options)
    assert got.name == "AAPL" and got.index.equals(DATES)
    return got.to_numpy()


def as_frame(function, values, **options):
    # Beside a column without gaps, which the other one must not disturb.
    frame = pd.DataFrame({"AAPL": values, "MSFT": PRICES[::-1]}, index=DATES)
    got = function(frame, LENGTH, SMOOTH, **options)
    assert got.columns.equals(frame.columns) and got.index.equals(DATES)
    assert_same_bits(got["MSFT"].to_numpy(), as_array(function, PRICES[::-1], **options))
    return got["AAPL"].to_numpy()


def as_stream(function, values, **options):
    return STREAMS[function](LENGTH, SMOOTH, **options).update_many(values)


CONTAINERS = pytest.mark.parametrize("container", [as_array, as_series, as_frame, as_stream],
                                     ids=["array", "Series", "DataFrame", "stream"])
FUNCTIONS = pytest.mark.parametrize("function", [zarn.avg_vel, zarn.avg_acc],
                                    ids=["avg_vel", "avg_acc"])
CASES = pytest.mark.parametrize("values", list(SERIES.values()), ids=list(SERIES))


@CONTAINERS
@FUNCTIONS
@CASES
def test_skip_computes_over_the_bars_with_a_value(container, function, values):
    gap = np.isnan(values)
    expected = np.full(values.shape, MARKER)
    expected[~gap] = c_result(function, values[~gap], LENGTH, SMOOTH)
    assert_same_bits(container(function, values, empty=None), expected)
    assert_same_bits(container(function, values), np.where(expected == MARKER, np.nan, expected))


@CONTAINERS
@FUNCTIONS
@CASES
def test_propagate_is_the_c_function_on_the_values_as_given(container, function, values):
    assert_same_bits(container(function, values, empty=None, gaps="propagate"),
                     c_result(function, values, LENGTH, SMOOTH))


@CONTAINERS
@FUNCTIONS
@CASES
def test_error_names_the_first_gap(container, function, values):
    gap = np.flatnonzero(np.isnan(values))
    if gap.size == 0:
        assert_same_bits(container(function, values, empty=None, gaps="error"),
                         c_result(function, values, LENGTH, SMOOTH))
        return
    where = {as_series: rf" \(label Timestamp\('{DATES[gap[0]].date()}",
             as_frame: rf" \(label Timestamp\('{DATES[gap[0]].date()}.* of column 'AAPL'"}
    message = rf"gap \(NaN\) at bar {gap[0]}\b{where.get(container, '')}"
    with pytest.raises(ValueError, match=message):
        container(function, values, gaps="error")


@pytest.mark.parametrize("batch, stream", STREAMS.items(), ids=["velocity", "acceleration"])
def test_a_skipped_gap_leaves_the_stream_as_it_was(stream, batch):
    values = SERIES["gaps inside"]
    s = stream(LENGTH, SMOOTH)
    before = s.update_many(values[:6])
    assert s.bars == 6
    assert np.isnan(s.update(np.nan)) and s.bars == 6
    assert_same_bits(np.append(before, s.update_many(values[7:])),
                     np.delete(batch(values, LENGTH, SMOOTH), 6))
    strict = stream(LENGTH, SMOOTH, gaps="error")
    strict.update_many(values[:6])
    with pytest.raises(ValueError, match=r"gap \(NaN\) at bar 6 of the stream"):
        strict.update(np.nan)
    # update_many refuses the whole batch, feeding none of it.
    with pytest.raises(ValueError, match=r"gap \(NaN\) at bar 7 of the stream"):
        strict.update_many([1.0, np.nan])
    assert strict.bars == 6


@pytest.mark.parametrize("batch, stream", STREAMS.items(), ids=["velocity", "acceleration"])
@pytest.mark.parametrize("fork", [copy.copy, copy.deepcopy, lambda s: pickle.loads(pickle.dumps(s))],
                         ids=["copy", "deepcopy", "pickle"])
@pytest.mark.parametrize("at", [1, 3, 12], ids=lambda n: f"after {n} bars")
def test_a_copy_goes_on_on_its_own(stream, batch, fork, at):
    s = stream(LENGTH, SMOOTH, empty=None)
    s.update_many(PRICES[:at])
    twin = fork(s)
    assert (twin.length, twin.smooth, twin.gaps, twin.bars) == (LENGTH, SMOOTH, "skip", at)
    expected = batch(PRICES, LENGTH, SMOOTH, empty=None)[at:]
    assert_same_bits(twin.update_many(PRICES[at:]), expected)
    assert_same_bits(s.update_many(PRICES[at:]), expected)


@pytest.mark.parametrize("batch, stream", STREAMS.items(), ids=["velocity", "acceleration"])
def test_reset_starts_again(stream, batch):
    s = stream(LENGTH, SMOOTH)
    s.update_many(PRICES[::-1])
    s.reset()
    assert s.bars == 0
    assert_same_bits(s.update_many(PRICES), batch(PRICES, LENGTH, SMOOTH))


def test_an_empty_seed_stream_matches_the_batch():
    assert_same_bits(zarn.VelocityStream(LENGTH, SMOOTH, seed="empty").update_many(PRICES),
                     zarn.avg_vel(PRICES, LENGTH, SMOOTH, seed="empty"))
