"""Every shape and dtype the package takes gives the golden digests' bits on
the S&P series, with gaps (NaN, pd.NA, masked bars) put between its bars
and skipped."""

import warnings

import numpy as np
import pandas as pd
import pytest

import zarn
from support import assert_same_bits, digest, golden_digests, sp500_closes

# Bars inserted as gaps: at the start, inside, twice in a row, at the end.
GAP_AT = [0, 0, 700, 1500, 1500, 5105]
LENGTHS = [(1, 1), (2, 3), (14, 3), (50, 30)]


def padded(closes):
    """closes with a gap inserted before each GAP_AT position (float64 NaN),
    and the mask of the bars that are closes."""
    values = np.insert(closes.astype(np.float64), GAP_AT, np.nan)
    real = np.ones(values.size, bool)
    real[np.array(GAP_AT) + np.arange(len(GAP_AT))] = False
    return values, real


def dates(n):
    return pd.date_range("2000-01-03", periods=n, freq="D", name="date")


def as_ndarray(f, values, real):
    return f(values.astype(np.float32))


def as_masked(f, values, real):
    # The masked bars hold a price far off: they must not count.
    data = np.where(real, values, 1e9)
    got = f(np.ma.MaskedArray(data, mask=~real))
    assert isinstance(got, np.ma.MaskedArray)
    assert np.ma.getmaskarray(got)[~real].all()
    return np.ma.getdata(got)


def as_series(f, values, real, dtype=np.float64):
    series = pd.Series(values.astype(dtype), index=dates(values.size), name="SPX")
    got = f(series)
    assert got.name == "SPX" and got.index.equals(series.index)
    return got.to_numpy()


def nullable_series(dtype):
    def compute(f, values, real):
        series = pd.Series(pd.array(np.where(real, values, 0.0), dtype=dtype),
                           index=dates(values.size), name="SPX")
        series[~real] = pd.NA
        got = f(series)
        assert got.name == "SPX" and got.index.equals(series.index)
        return got.to_numpy()
    return compute


def as_2d(f, values, real):
    # Beside a column of the series reversed, which must not disturb it.
    got = f(np.column_stack([values, values[::-1]]))
    assert got.shape == (values.size, 2)
    assert_same_bits(got[:, 1], f(values[::-1].astype(np.float32)))
    return got[:, 0]


def as_frame(f, values, real, nullable=False):
    frame = pd.DataFrame({"SPX": values, "REV": values[::-1]}, index=dates(values.size))
    if nullable:
        frame = frame.astype("Float64")
    got = f(frame)
    assert got.columns.equals(frame.columns) and got.index.equals(frame.index)
    assert_same_bits(got["REV"].to_numpy(), f(values[::-1].astype(np.float32)))
    return got["SPX"].to_numpy()


def as_long_frame(f, values, real, nullable=False):
    # Two tickers, rows interleaved newest first: by= orders them by date.
    n = values.size
    frame = pd.DataFrame({"ticker": np.repeat(["SPX", "REV"], n),
                          "date": np.tile(dates(n), 2),
                          "close": np.concatenate([values, values[::-1]])})
    if nullable:
        frame["close"] = frame["close"].astype("Float64")
    frame = frame.iloc[::-1]
    got = f(frame, by="ticker", order="date", column="close")
    assert got.index.equals(frame.index)
    return got[frame["ticker"] == "SPX"].to_numpy()[::-1]


SHAPES = {
    "ndarray": as_ndarray,
    "masked array": as_masked,
    "Series": as_series,
    "float32 Series": lambda f, v, r: as_series(f, v, r, dtype=np.float32),
    "Float64 Series": nullable_series("Float64"),
    "Float32 Series": nullable_series("Float32"),
    "2-D ndarray": as_2d,
    "DataFrame": as_frame,
    "Float64 DataFrame": lambda f, v, r: as_frame(f, v, r, nullable=True),
    "long frame": as_long_frame,
    "Float64 long frame": lambda f, v, r: as_long_frame(f, v, r, nullable=True),
}


@pytest.fixture(scope="module")
def reference():
    closes = sp500_closes()
    rows = {(l, s): (v, a) for l, s, v, a in golden_digests()}
    return closes, rows


@pytest.mark.parametrize("shape", SHAPES.values(), ids=SHAPES)
def test_every_shape_gives_the_golden_bits(reference, shape):
    closes, rows = reference
    values, real = padded(closes)
    drifted = []
    for length, smooth in LENGTHS:
        for function, expected in zip((zarn.avg_vel, zarn.avg_acc), rows[length, smooth]):
            got = shape(lambda x, **kw: function(x, length, smooth, empty=None, **kw), values, real)
            if digest(got[real]) != expected:
                drifted.append(f"{function.__name__}({length}, {smooth})")
            if (np.asarray(got)[~real].view(np.uint32) != zarn.EMPTY_VALUE_BITS).any():
                drifted.append(f"{function.__name__}({length}, {smooth}): a gap bar got a value")
    assert not drifted, ", ".join(drifted)


@pytest.mark.parametrize("dtype", ["Int8", "Int16", "Int32", "Int64", "UInt16", "UInt64",
                                   "Float32", "Float64"])
def test_nullable_numbers_with_na_are_numbers_with_gaps(dtype):
    plain = np.array([3, 5, 4, 8, 9, 7, 12, 11, 15, 14], dtype=np.float64)
    nullable = pd.Series(pd.array(plain.astype(int), dtype=dtype))
    nullable[[0, 4]] = pd.NA
    expected = zarn.avg_vel(np.where(nullable.isna(), np.nan, plain), 2, 3)
    assert_same_bits(zarn.avg_vel(nullable, 2, 3).to_numpy(), expected)


@pytest.mark.parametrize("data, hint", [
    (lambda index: pd.Series(np.arange(6.0), index=index), "sort_index()"),
    (lambda index: pd.DataFrame({"a": np.arange(6.0)}, index=index), "sort_index()"),
    (lambda index: pd.DataFrame({"t": ["x"] * 6, "close": np.arange(6.0)}, index=index), "order="),
])
def test_a_datetime_index_out_of_time_order_warns(data, hint):
    increasing = pd.date_range("2020-01-01", periods=6)
    by = {"by": "t", "column": "close"} if hint == "order=" else {}
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        zarn.avg_vel(data(increasing), 1, 1, **by)
    with pytest.warns(UserWarning, match=f"not in increasing time order.*{hint}"):
        zarn.avg_vel(data(increasing[::-1]), 1, 1, **by)
