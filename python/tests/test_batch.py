import numpy as np
import pandas as pd
import pytest

import zarn
from support import assert_same_bits, digest, golden_digests, sp500_closes

MARKER = np.uint32(zarn.EMPTY_VALUE_BITS).view(np.float32)
SQUARES = [0, 1, 4, 9, 16, 25]
FUNCTIONS = pytest.mark.parametrize("function", [zarn.avg_vel, zarn.avg_acc],
                                    ids=["avg_vel", "avg_acc"])


def test_both_functions_match_the_cpp_golden_digests_on_sp500():
    rows = golden_digests()
    closes = sp500_closes()
    drifted = []
    # Rows with a length or smooth below 1 are the C functions' own edge
    # cases, which the package refuses.
    for length, smooth, velocity, acceleration in [r for r in rows if min(r[:2]) >= 1]:
        got = (digest(zarn.avg_vel(closes, length, smooth, empty=None)),
               digest(zarn.avg_acc(closes, length, smooth, empty=None)))
        if got != (velocity, acceleration):
            drifted.append(f"length {length}, smooth {smooth}: "
                           f"{got[0]:016x} {got[1]:016x}")
    assert not drifted, "\n".join(drifted)


@pytest.mark.parametrize("values, length, smooth, velocity, acceleration", [
    # The worked example: slopes 1, 3, 5, 7, 9; bar 1 the unscaled seed.
    (SQUARES, 1, 1, [MARKER, 1, 600, 1000, 1400, 1800], [MARKER] * 3 + [200, 200, 200]),
    # Fewer bars than the look-back: nothing but markers.
    (SQUARES[:2], 2, 3, [MARKER] * 2, [MARKER] * 2),
    # Propagated, a NaN is a number as the library takes it: the bars that
    # look back on it are NaN (Smooth 1 keeps it: 0 * NaN), not skipped or zero.
    ([0, 1, np.nan, 3, 4], 1, 1, [MARKER, 1, np.nan, np.nan, np.nan], [MARKER] * 3 + [np.nan] * 2),
])
def test_raw_results_keep_the_marker(values, length, smooth, velocity, acceleration):
    raw = {"empty": None, "gaps": "propagate"}
    assert_same_bits(zarn.avg_vel(values, length, smooth, **raw), velocity)
    assert_same_bits(zarn.avg_acc(values, length, smooth, **raw), acceleration)


@FUNCTIONS
@pytest.mark.parametrize("empty", [np.nan, 0.0, -1.5, 7])
@pytest.mark.parametrize("length", [1, 2, 3])
def test_empty_replaces_exactly_the_marked_bars(function, empty, length):
    raw = function(SQUARES + [41, 30, 30], length, 3, empty=None)
    marked = raw.view(np.uint32) == zarn.EMPTY_VALUE_BITS
    got = function(SQUARES + [41, 30, 30], length, 3, empty=empty)
    assert got.dtype == np.float32
    assert_same_bits(got, np.where(marked, np.float32(empty), raw))


def test_default_empty_is_nan():
    assert_same_bits(zarn.avg_vel(SQUARES, 1, 1), [np.nan, 1, 600, 1000, 1400, 1800])


@FUNCTIONS
@pytest.mark.parametrize("convert", [
    pytest.param(list, id="list of floats"),
    pytest.param(lambda x: x.astype(np.float64), id="float64, rounded on the way in"),
    pytest.param(lambda x: np.repeat(x, 2)[::2], id="strided view"),
    pytest.param(lambda x: x[::-1].copy()[::-1], id="negative stride"),
    pytest.param(lambda x: pd.Series(x.astype(np.float64)), id="float64 Series"),
    pytest.param(lambda x: pd.Series(x.astype(np.float32)), id="float32 Series"),
    pytest.param(lambda x: pd.Series(np.repeat(x, 2)[::2]), id="Series on a strided view"),
    pytest.param(lambda x: pd.Series(x.astype(np.float32)[::-1].copy()[::-1]),
                 id="Series on a negative stride"),
    pytest.param(lambda x: pd.array(x, dtype="Float32"), id="pandas Float32 array"),
])
def test_array_likes_give_the_float32_result(function, convert):
    prices = np.array([100.1, 100.7, 99.9, 101.3, 102.05, 101.0, 103.4, 104.2, 103.9, 105.5],
                      dtype=np.float64)
    as_host_passes = prices.astype(np.float32)
    expected = function(as_host_passes, 2, 3)
    assert_same_bits(np.asarray(function(convert(as_host_passes.astype(np.float64)), 2, 3)),
                     expected)
    assert_same_bits(function(prices, 2, 3), expected)


def test_integer_input_and_readonly_input_are_left_alone():
    prices = np.array([3, 5, 4, 8, 9, 7, 12], dtype=np.int32)
    frozen = prices.astype(np.float32)
    frozen.setflags(write=False)
    assert_same_bits(zarn.avg_acc(prices, 1, 3), zarn.avg_acc(frozen, 1, 3))
    assert_same_bits(frozen, prices)


@FUNCTIONS
@pytest.mark.parametrize("name", ["AAPL", None, ("close", "AAPL")])
def test_a_series_keeps_its_index_and_name(function, name):
    index = pd.date_range("2020-01-01", periods=8, freq="B", name="date")
    prices = pd.Series([10.0, 11.0, 10.5, 12.0, 13.0, 12.5, 14.0, 15.0], index=index, name=name)
    got = function(prices, 2, 3)
    assert isinstance(got, pd.Series)
    assert got.name == name and got.dtype == np.float32
    assert got.index.equals(index)
    assert_same_bits(got.to_numpy(), function(prices.to_numpy(), 2, 3))


@pytest.mark.parametrize("refused", [(), ("_fast_builder",), ("_fast_builder", "_manager_builder")],
                         ids=["fastest", "through from_array", "pandas.Series"])
def test_every_way_of_building_a_result_series_gives_pandas_own(monkeypatch, refused):
    # The way the result is built is chosen once; a pandas that does not suit
    # one way gets the next.
    def unsuited(pandas):
        raise AttributeError("not this pandas")

    monkeypatch.setattr(zarn._api, "_series_from_manager", None)
    for name in refused:
        monkeypatch.setattr(zarn._api, name, unsuited)
    index = pd.date_range("2020-01-01", periods=8, freq="B", name="date")
    prices = pd.Series([10.0, 11.0, 10.5, 12.0, 13.0, 12.5, 14.0, 15.0], index=index,
                       dtype=np.float32, name="AAPL")
    expected = zarn.avg_vel(prices.to_numpy(), 2, 3)
    first, second = zarn.avg_vel(prices, 2, 3), zarn.avg_vel(prices, 2, 3)
    pd.testing.assert_series_equal(second, pd.Series(expected, index=index, name="AAPL"))
    # Two results of one length are apart, whatever is done to one of them.
    first.iloc[3] = 99.0
    first.loc[pd.Timestamp("2021-01-01")] = 1.0
    first.sort_values(inplace=True)
    frame = second.to_frame()
    frame["other"] = first
    assert len(first) == 9 and second.index.equals(index)
    assert_same_bits(second.to_numpy(), expected)
    assert_same_bits(frame["AAPL"].to_numpy(), expected)


def test_a_missing_value_of_a_nullable_series_is_nan():
    nullable = pd.Series([1.0, 2.0, None, 4.0, 5.0, 6.0], dtype="Float64", index=list("abcdef"))
    got = zarn.avg_vel(nullable, 1, 2)
    assert list(got.index) == list("abcdef")
    assert_same_bits(got.to_numpy(), zarn.avg_vel([1.0, 2.0, np.nan, 4.0, 5.0, 6.0], 1, 2))


LENGTH_RULE = r"length must be a whole number in 1 \.\.\. 1073741823, got "
SMOOTH_RULE = r"smooth must be a whole number in 1 \.\.\. 2147483647, got "


@FUNCTIONS
@pytest.mark.parametrize("kwargs, error, message", [
    ({"length": 0}, ValueError, LENGTH_RULE + "0"),
    ({"length": -1}, ValueError, LENGTH_RULE + "-1"),
    ({"length": 2**30}, ValueError, LENGTH_RULE + "1073741824"),
    ({"length": True}, TypeError, r"length must be a whole number \(int\), not bool"),
    ({"length": 14.0}, TypeError, r"length must be a whole number \(int\), not float"),
    ({"length": "14"}, TypeError, r"length must be a whole number \(int\), not str"),
    ({"smooth": 0}, ValueError, SMOOTH_RULE + "0"),
    ({"smooth": -1}, ValueError, SMOOTH_RULE + "-1"),
    ({"smooth": 2**31}, ValueError, SMOOTH_RULE + "2147483648"),
    ({"smooth": np.bool_(True)}, TypeError, r"smooth must be a whole number \(int\)"),
    ({"smooth": 3.5}, TypeError, r"smooth must be a whole number \(int\)"),
    ({"values": np.zeros((2, 2, 2))}, ValueError, "one-dimensional"),
    ({"values": 5.0}, ValueError, "one-dimensional"),
    ({"values": pd.DataFrame({"close": [1.0, 2.0], "ticker": ["a", "b"]})}, TypeError,
     "column 'ticker' must be numeric"),
    ({"values": ["1.0", "2.0", "3.0"]}, TypeError, "must be numeric"),
    ({"values": [1.0, None, 3.0]}, TypeError, "must be numeric"),
    ({"values": np.array([1 + 2j, 3j])}, TypeError, "must be numeric"),
    ({"values": [True, False, True]}, TypeError, "must be numeric"),
    ({"values": pd.Series(pd.date_range("2020-01-01", periods=3))}, TypeError, "must be numeric"),
    ({"empty": "nan"}, TypeError, "empty must be a real number or None"),
    ({"empty": 1j}, TypeError, "empty must be a real number or None"),
    ({"gaps": "drop"}, ValueError, "gaps must be one of 'skip', 'propagate', 'error', got 'drop'"),
    ({"gaps": None}, ValueError, "gaps must be one of"),
])
@pytest.mark.parametrize("prices", [
    pytest.param([1.0, 2.0, 3.0, 4.0], id="list"),
    # A float32 vector goes straight to the native module, which checks the rest.
    pytest.param(np.array([1.0, 2.0, 3.0, 4.0], dtype=np.float32), id="float32 vector"),
    # So do the values of a Series of a numpy dtype.
    pytest.param(pd.Series([1.0, 2.0, 3.0, 4.0], dtype=np.float32, index=pd.date_range(
        "2020-01-01", periods=4)), id="float32 Series"),
])
def test_bad_arguments_are_refused_with_a_clear_error(function, kwargs, error, message, prices):
    arguments = {"values": prices, "length": 1, "smooth": 3, **kwargs}
    with pytest.raises(error, match=message):
        function(arguments.pop("values"), arguments.pop("length"), arguments.pop("smooth"),
                 **arguments)


@pytest.mark.parametrize("length", [1, 14, 2**30 - 1])
def test_first_indices_are_where_the_values_start(length):
    assert zarn.first_vel_index(length) == length
    assert zarn.first_acc_index(length) == 2 * length + 1
    for function in (zarn.first_vel_index, zarn.first_acc_index):
        with pytest.raises(ValueError, match=LENGTH_RULE):
            function(0)


def test_an_empty_seed_leaves_only_scaled_values():
    prices = [0, 1, 4, 9, 16, 25]
    assert_same_bits(zarn.avg_vel(prices, 1, 1, seed="empty"), [np.nan, np.nan, 600, 1000, 1400, 1800])
    assert_same_bits(zarn.avg_vel(prices, 1, 1, seed="empty", empty=None),
                     [MARKER, MARKER, 600, 1000, 1400, 1800])
    with pytest.raises(ValueError, match="seed must be one of 'value', 'empty'"):
        zarn.avg_vel(prices, 1, 1, seed="nan")


@FUNCTIONS
def test_more_bars_than_an_int32_count_is_refused_before_any_copy(function):
    # A broadcast view: 2**31 bars that take no memory unless copied.
    huge = np.broadcast_to(np.float32(1.0), (2**31,))
    with pytest.raises(ValueError, match="at most 2\\*\\*31 - 1"):
        function(huge, 14, 3)


@FUNCTIONS
def test_the_largest_length_marks_every_bar(function):
    assert_same_bits(function(SQUARES, 2**30 - 1, 3, empty=None), [MARKER] * 6)


@FUNCTIONS
def test_no_bars_give_an_empty_result(function):
    got = function([], 3, 3)
    assert got.shape == (0,) and got.dtype == np.float32
