import re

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
@pytest.mark.parametrize("threads", [1, 3, None])
def test_a_wide_frame_gives_one_indicator_per_column(function, threads):
    index = pd.date_range("2022-01-03", periods=40, freq="B", name="date")
    # Mixed dtypes, duplicate-free but unordered names, one ticker listed late.
    frame = pd.DataFrame({"MSFT": prices(40).astype(np.float64), "AAPL": prices(40),
                          "IBM": np.arange(40, dtype=np.int64)}, index=index)
    frame.loc[index[:9], "AAPL"] = np.nan
    frame.columns.name = "ticker"
    got = function(frame, 3, 2, threads=threads)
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


def long_market(tickers=("AAPL", "MSFT", "IBM", "KO"), bars=25, seed=3):
    """A long frame, one row per ticker and date, rows shuffled, with a
    ticker that starts late (leading gaps) and one all gaps; and the series
    of each ticker in date order."""
    dates = pd.date_range("2022-01-03", periods=bars, freq="B")
    series = {t: prices(bars) for t in tickers}
    series[tickers[1]][:6] = np.nan
    series[tickers[2]][10] = np.nan
    series[tickers[-1]][:] = np.nan
    long = pd.DataFrame({"ticker": np.repeat(list(series), bars), "date": np.tile(dates, len(series)),
                         "close": np.concatenate(list(series.values()))})
    long = long.sample(frac=1, random_state=seed)
    long.index = pd.Index([f"r{i}" for i in range(len(long))])
    return long, series


@FUNCTIONS
@pytest.mark.parametrize("threads", [1, 4])
@pytest.mark.parametrize("rows", ["shuffled", "sorted"])
@pytest.mark.parametrize("dates", [
    lambda d: d, lambda d: d.dt.tz_localize("America/New_York"), lambda d: d.dt.strftime("%Y-%m-%d"),
    lambda d: d.dt.strftime("%b %d %Y"), lambda d: d.dt.strftime("%m/%d/%Y").astype("category"),
    lambda d: (d - d.min()).dt.days * 7 + 1000],
    ids=["datetimes", "with a time zone", "ISO text", "month-name text, not sorted as strings",
         "US text as categories", "numbers"])
def test_a_long_frame_computes_each_ticker_in_date_order(function, threads, rows, dates):
    long, series = long_market()
    if rows == "sorted":
        long = long.sort_values(["ticker", "date"])
    when = long["date"]
    long["date"] = dates(long["date"])
    got = function(long, 4, 3, by="ticker", order="date", column="close", threads=threads)
    assert isinstance(got, pd.Series) and got.name == "close"
    assert got.index.equals(long.index)
    for ticker, values in series.items():
        mine = long["ticker"] == ticker
        in_date_order = got[mine].to_numpy()[np.argsort(when[mine].to_numpy())]
        assert_same_bits(in_date_order, function(values, 4, 3))


@pytest.mark.parametrize("change, error, message", [
    (lambda f: f.assign(date=f["date"].where(f["ticker"] != "IBM", f["date"].iloc[0])),
     ValueError, r"rows .* have the same ticker 'IBM' and the same date"),
    (lambda f: f.assign(date=f["date"].where(f.index != "r7")), ValueError,
     r"the order column 'date' has no value at row 'r7'"),
    (lambda f: f.assign(ticker=f["ticker"].where(f.index != "r2")), ValueError,
     r"the group column 'ticker' has no value at row 'r2'"),
    (lambda f: f.assign(close=f["close"].astype(str)), TypeError, "column 'close' must be numeric"),
    (lambda f: f.rename(columns={"date": "day"}), ValueError,
     "the frame has no order column 'date'; its columns are ticker, day, close"),
    (lambda f: f["close"], TypeError, "by= takes a DataFrame, not Series"),
    (lambda f: f.assign(date=f["date"].dt.strftime("%d/%m/%Y")), ValueError,
     r"the order column 'date' holds text, which is read as dates by the rules of price files: "
     r"row 'r\d+': \"\d\d/\d\d/2022\" reads day first .*give day_first=True"),
    (lambda f: f.assign(date=f["date"].dt.strftime("%Y-%m-%d").where(f.index != "r5", "soon")),
     ValueError, r"row 'r5': \"soon\" is not in the form of the first date"),
])
def test_a_long_frame_that_cannot_be_ordered_is_refused(change, error, message):
    long, _ = long_market()
    with pytest.raises(error, match=message):
        zarn.avg_vel(change(long), 4, 3, by="ticker", order="date", column="close")


def test_a_gap_error_in_a_long_frame_names_ticker_and_row():
    long, _ = long_market()
    with pytest.raises(ValueError, match=r"gap \(NaN\) at bar \d+ of ticker") as refused:
        zarn.avg_vel(long, 4, 3, by="ticker", order="date", column="close", gaps="error")
    bar, ticker, row = re.search(r"bar (\d+) of ticker '(\w+)' \(row label '(\w+)'\)",
                                 str(refused.value)).groups()
    assert long.loc[row, "ticker"] == ticker and np.isnan(long.loc[row, "close"])
    assert long.loc[row, "date"] == long["date"].min() + pd.offsets.BDay(int(bar))


@pytest.mark.parametrize("threads, error", [(0, ValueError), (2.0, TypeError), (True, TypeError)])
def test_threads_must_be_a_positive_whole_number(threads, error):
    with pytest.raises(error, match="threads must be None or"):
        zarn.avg_vel(pd.DataFrame({"a": [1.0, 2.0]}), 1, 1, threads=threads)
