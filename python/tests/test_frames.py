import numpy as np
import pandas as pd
import pytest

import zarn
from support import assert_same_bits, c_result

FUNCTIONS = pytest.mark.parametrize("function", [zarn.avg_vel, zarn.avg_acc],
                                    ids=["avg_vel", "avg_acc"])
RNG = np.random.default_rng(7)


def prices(n):
    return (100 + np.cumsum(RNG.standard_normal(n))).astype(np.float32)


@FUNCTIONS
def test_a_wide_frame_gives_one_indicator_per_column(function):
    index = pd.date_range("2022-01-03", periods=40, freq="B", name="date")
    # Mixed dtypes, duplicate-free but unordered names, one ticker listed late.
    frame = pd.DataFrame({"MSFT": prices(40).astype(np.float64), "AAPL": prices(40),
                          "IBM": np.arange(40, dtype=np.int64)}, index=index)
    frame.loc[index[:9], "AAPL"] = np.nan
    frame.columns.name = "ticker"
    got = function(frame, 3, 2)
    assert isinstance(got, pd.DataFrame)
    assert got.shape == frame.shape
    assert got.index.equals(index) and got.columns.equals(frame.columns)
    assert (got.dtypes == np.float32).all()
    for name in frame.columns:
        assert_same_bits(got[name].to_numpy(), function(frame[name], 3, 2).to_numpy())
    assert_same_bits(got["IBM"].to_numpy()[7:], c_result(function, np.arange(40), 3, 2)[7:])


@FUNCTIONS
def test_the_groupby_transform_idiom_computes_each_ticker_alone(function):
    # Tickers interleaved, as a long frame sorted by date is.
    dates = pd.date_range("2022-01-03", periods=30, freq="B")
    series = {"AAPL": prices(30), "MSFT": prices(30), "IBM": prices(30)}
    series["IBM"][:4] = np.nan
    long = pd.DataFrame([(d, t, series[t][i]) for i, d in enumerate(dates) for t in series],
                        columns=["date", "ticker", "close"])
    long.index = long.index * 10
    got = long.groupby("ticker")["close"].transform(function, 5, 3)
    assert got.index.equals(long.index) and got.name == "close"
    for ticker, values in series.items():
        rows = long["ticker"] == ticker
        assert_same_bits(got[rows].to_numpy(), function(values, 5, 3))
