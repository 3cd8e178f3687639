import numpy as np
import pandas as pd
import pytest

import zarn
from support import assert_same_bits
from test_frames import long_market

dd = pytest.importorskip("dask.dataframe", reason="zarn.dask needs Dask (apt-get install python3-dask)")
distributed = pytest.importorskip("distributed",
                                  reason="the cluster tests need python3-distributed")
import dask  # noqa: E402

pytestmark = pytest.mark.cluster
LENGTH, SMOOTH = 3, 2
LONG = {"by": "ticker", "order": "date", "column": "close"}


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        info = client.scheduler_info()
        addresses = [info["address"]] + list(info["workers"]) + \
            [w["nanny"] for w in info["workers"].values()]
        assert len(info["workers"]) == 2
        assert all(a.startswith("tcp://127.0.0.1:") for a in addresses), addresses
        yield client


def market(gaps, bars=24, tickers=("AAPL", "MSFT", "IBM", "KO")):
    long, _ = long_market(tickers, bars)
    if gaps == "none":
        long["close"] = long["close"].fillna(50.0)
    elif gaps == "some":
        long.loc[long["ticker"] == "KO", "close"] = 40.0 + np.arange(bars)
    return long  # "a ticker all gaps": KO, as long_market makes it


def wide_of(long):
    return long.pivot(index="date", columns="ticker", values="close")


PARTITIONINGS = {
    "one partition": {"npartitions": 1},
    "many": {"npartitions": 5},
    # On a smaller market: a shuffle's tasks grow with the partitions.
    "one bar each": {"chunksize": 1},
    "boundaries inside a ticker": {"chunksize": 7},
}


@pytest.mark.parametrize("gaps", ["none", "some", "a ticker all gaps"])
@pytest.mark.parametrize("partitioning", PARTITIONINGS.values(), ids=PARTITIONINGS)
@pytest.mark.parametrize("layout", ["long", "wide"])
def test_every_partitioning_gives_the_single_process_bits(client, layout, partitioning, gaps):
    long = market(gaps, 12, ("MSFT", "IBM", "KO")) if partitioning.get("chunksize") == 1 else \
        market(gaps)
    if layout == "long":
        # Sorted by ticker and date, so that partitions cut tickers; the
        # others keep the rows shuffled.
        frame = long.sort_values(["ticker", "date"]) if "chunksize" in partitioning else long
        options = LONG
    else:
        frame, options = wide_of(long), {}
    ddf = dd.from_pandas(frame, sort=False, **partitioning)
    if partitioning.get("chunksize") == 1:
        assert ddf.npartitions == len(frame)
    velocity, acceleration = dask.compute(zarn.dask.avg_vel(ddf, LENGTH, SMOOTH, **options),
                                          zarn.dask.avg_acc(ddf, LENGTH, SMOOTH, **options))
    for got, function in [(velocity, zarn.avg_vel), (acceleration, zarn.avg_acc)]:
        expected = function(frame, LENGTH, SMOOTH, **options)
        assert type(got) is type(expected)
        assert got.index.equals(frame.index)
        if layout == "wide":
            assert got.columns.equals(frame.columns)
        assert_same_bits(got.to_numpy(), expected.to_numpy())


def test_a_dask_series_is_one_wide_column(client):
    column = wide_of(market("some"))["MSFT"]
    got = zarn.dask.avg_vel(dd.from_pandas(column, npartitions=3), LENGTH, SMOOTH, seed="empty")
    assert_same_bits(got.compute().to_numpy(), zarn.avg_vel(column, LENGTH, SMOOTH, seed="empty"))


@pytest.mark.parametrize("frame, options, error, message", [
    (lambda f: f, dict(LONG, column="price"), ValueError, "the frame has no column 'price'"),
    (lambda f: f.assign(close=f["close"].astype(str)), LONG, TypeError,
     "column 'close' must be numeric"),
    (lambda f: wide_of(f).assign(note="x"), {}, TypeError, "column 'note' must be numeric"),
    (lambda f: f, dict(LONG, order=None), ValueError, "on Dask, by= needs order="),
])
def test_a_frame_that_cannot_be_computed_is_refused_at_once(frame, options, error, message):
    ddf = dd.from_pandas(frame(market("some")), npartitions=2, sort=False)
    with pytest.raises(error, match=message):
        zarn.dask.avg_vel(ddf, LENGTH, SMOOTH, **options)


def test_duplicate_order_keys_fail_the_computation(client):
    long = market("some")
    long.loc[long["ticker"] == "IBM", "date"] = long["date"].iloc[0]
    result = zarn.dask.avg_vel(dd.from_pandas(long, npartitions=3, sort=False), LENGTH, SMOOTH,
                               **LONG)
    with pytest.raises(ValueError, match="have the same ticker 'IBM' and the same date"):
        result.compute()


def test_text_dates_are_read_as_dates_after_the_shuffle(client):
    # Sorted as strings, Apr would come before Jan.
    long = market("some", bars=80)
    expected = zarn.avg_vel(long, LENGTH, SMOOTH, **LONG)
    long["date"] = long["date"].dt.strftime("%b %d %Y")
    got = zarn.dask.avg_vel(dd.from_pandas(long, npartitions=3, sort=False), LENGTH, SMOOTH,
                            **LONG).compute()
    assert_same_bits(got.loc[expected.index].to_numpy(), expected.to_numpy())


@pytest.mark.parametrize("layout", ["long", "wide"])
def test_nullable_dtypes_give_the_in_process_bits(client, layout):
    long = market("some").sort_values(["ticker", "date"])
    long["close"] = long["close"].astype("Float64")
    frame, options = (long, LONG) if layout == "long" else (wide_of(long), {})
    got = zarn.dask.avg_acc(dd.from_pandas(frame, npartitions=3, sort=False), LENGTH, SMOOTH,
                            **options).compute()
    assert_same_bits(got.to_numpy(), zarn.avg_acc(frame, LENGTH, SMOOTH, **options).to_numpy())


@pytest.mark.parametrize("layout", ["long", "wide"])
def test_a_gap_error_names_what_the_in_process_one_names(client, layout):
    # One gap, so that which task fails first does not matter.
    long = market("none").sort_values(["ticker", "date"])
    long.loc[long.index[(long["ticker"] == "IBM").to_numpy()][6], "close"] = np.nan
    frame, options = (long, LONG) if layout == "long" else (wide_of(long), {})
    with pytest.raises(ValueError) as in_process:
        zarn.avg_vel(frame, LENGTH, SMOOTH, gaps="error", **options)
    with pytest.raises(ValueError) as on_dask:
        zarn.dask.avg_vel(dd.from_pandas(frame, npartitions=3, sort=False), LENGTH, SMOOTH,
                          gaps="error", **options).compute()
    assert str(on_dask.value) == str(in_process.value)


def test_a_dask_collection_given_to_the_in_process_call_points_to_zarn_dask():
    ddf = dd.from_pandas(wide_of(market("some")), npartitions=2)
    for collection in (ddf, ddf["MSFT"]):
        with pytest.raises(TypeError, match="use zarn.dask.avg_vel"):
            zarn.avg_vel(collection, LENGTH, SMOOTH)


# A series split in time: partitions cut at these bars (sizes around
# LENGTH and 2 * LENGTH + 1, empty ones), gaps on and next to the cuts.
TICK_BARS = 60
TICK_GAPS = [0, 1, 6, 7, 8, 20, 21, 33, 59]
TIME_CUTS = {
    "one partition": [],
    "one bar each": list(range(1, TICK_BARS)),
    "shorter than length": [2, 4, 6, 8, 10, 12],
    "around 2 length + 1": [LENGTH * 2, LENGTH * 2 + 1, LENGTH * 4 + 2, LENGTH * 6 + 4],
    "empty partitions": [5, 5, 5, 20, 20, 40],
    "cuts on the gaps": [1, 7, 8, 21, 33, 59],
}


def ticks(bars=TICK_BARS, gaps=TICK_GAPS, seed=11):
    rng = np.random.default_rng(seed)
    values = 100 + np.cumsum(rng.normal(size=bars))
    values[gaps] = np.nan
    index = pd.date_range("2024-03-01 09:30", periods=bars, freq="s", name="time")
    return pd.Series(values, index=index, name="price")


def split_in_time(frame, cuts):
    """frame as a Dask collection cut before the given rows, divisions known."""
    bounds = [0] + list(cuts) + [len(frame)]
    parts = [frame.iloc[a:b] for a, b in zip(bounds[:-1], bounds[1:])]
    index = frame.index
    divisions = [index[min(b, len(frame) - 1)] for b in bounds[:-1]] + [index[-1]]
    return dd.from_delayed([dask.delayed(p) for p in parts], meta=frame.iloc[:0],
                           divisions=divisions)


@pytest.mark.parametrize("gaps", ["skip", "propagate"])
@pytest.mark.parametrize("cuts", TIME_CUTS.values(), ids=TIME_CUTS)
def test_a_series_split_in_time_gives_the_single_call_bits(client, cuts, gaps):
    series = ticks()
    collection = split_in_time(series, cuts)
    got = dask.compute(zarn.dask.avg_vel(collection, LENGTH, SMOOTH, gaps=gaps),
                       zarn.dask.avg_acc(collection, LENGTH, SMOOTH, gaps=gaps),
                       zarn.dask.avg_vel_acc(collection, LENGTH, SMOOTH, gaps=gaps))
    velocity, acceleration, both = got
    for result, function in [(velocity, zarn.avg_vel), (acceleration, zarn.avg_acc)]:
        expected = function(series, LENGTH, SMOOTH, gaps=gaps)
        assert result.index.equals(series.index) and result.name == "price"
        assert_same_bits(result.to_numpy(), expected.to_numpy())
        assert_same_bits(both[function.__name__].to_numpy(), expected.to_numpy())


def test_the_first_gap_of_a_series_split_in_time_is_refused_as_in_process(client):
    series = ticks()
    with pytest.raises(ValueError) as in_process:
        zarn.avg_vel(series, LENGTH, SMOOTH, gaps="error")
    with pytest.raises(ValueError) as on_dask:
        zarn.dask.avg_vel(split_in_time(series, [3, 30]), LENGTH, SMOOTH, gaps="error").compute()
    assert str(on_dask.value) == str(in_process.value)


def test_a_long_frame_in_time_ranges_carries_each_ticker_without_a_shuffle(client):
    # Every partition a time range holding every ticker (one ticker only in
    # some), the rows of a time stamp in any ticker order.
    prices = {t: ticks(seed=s).to_numpy() for s, t in enumerate(["AAPL", "MSFT", "IBM"])}
    prices["IBM"][25:] = np.nan  # delisted
    index = pd.date_range("2024-03-01 09:30", periods=TICK_BARS, freq="s", name="time")
    long = pd.concat([pd.DataFrame({"ticker": t, "price": v}, index=index)
                      for t, v in prices.items()]).sort_index(kind="stable")
    long = long[~((long["ticker"] == "MSFT") & (long.index < index[12]))]  # lists late
    collection = split_in_time(long, [5, 40, 41, 100, 130])
    by = {"by": "ticker", "column": "price"}
    graph = zarn.dask.avg_vel_acc(collection, LENGTH, SMOOTH, **by)
    assert "shuffle" not in str(graph.dask.keys())
    got = graph.compute()
    expected = zarn.avg_vel_acc(long, LENGTH, SMOOTH, **by)
    assert got.index.equals(long.index)
    assert_same_bits(got.to_numpy(), expected.to_numpy())
    for ticker, values in prices.items():
        rows = (long["ticker"] == ticker).to_numpy()
        assert_same_bits(got["avg_acc"].to_numpy()[rows],
                         zarn.avg_acc(values[-rows.sum():], LENGTH, SMOOTH))


def test_both_indicators_of_a_shuffled_long_frame_in_one_shuffle(client):
    long = market("some")
    ddf = dd.from_pandas(long, npartitions=3, sort=False)
    graph = zarn.dask.avg_vel_acc(ddf, LENGTH, SMOOTH, **LONG)
    got = graph.compute()
    assert sum("shuffle" in str(k) for k in graph.dask.layers) == \
        sum("shuffle" in str(k) for k in zarn.dask.avg_vel(ddf, LENGTH, SMOOTH, **LONG).dask.layers)
    expected = zarn.avg_vel_acc(long, LENGTH, SMOOTH, **LONG)
    assert_same_bits(got.to_numpy(), expected.to_numpy())
    assert_same_bits(expected["avg_acc"].to_numpy(),
                     zarn.avg_acc(long, LENGTH, SMOOTH, **LONG).to_numpy())


@pytest.mark.parametrize("smooth", [1, 3, 30, 2000])
@pytest.mark.parametrize("special", ["none", "an infinity", "a NaN"])
def test_long_partitions_carry_the_smoothing_exactly(client, smooth, special):
    # Partitions long enough for the smoothing from every state to meet
    # inside them (or not, with a long smoothing); an infinite or NaN price
    # (propagated) sends a non-finite state across the cuts.
    series = ticks(bars=3000, gaps=[0, 999, 1000, 2500])
    if special != "none":
        series.iloc[1600] = np.inf if special == "an infinity" else np.nan
    gaps = "propagate" if special == "a NaN" else "skip"
    collection = split_in_time(series, [400, 1000, 1001, 1700, 2200])
    got = zarn.dask.avg_vel_acc(collection, 14, smooth, gaps=gaps).compute()
    expected = zarn.avg_vel_acc(series, 14, smooth, gaps=gaps)
    assert_same_bits(got.to_numpy(), expected.to_numpy())


def test_a_wide_frame_carries_each_column_from_partition_to_partition(client):
    # Columns with gaps in different places, cut in 30 partitions: the bits
    # of the single call, and no task that takes a column's partitions all.
    frame = pd.DataFrame({name: ticks(seed=seed).to_numpy() for name, seed in
                          [("A", 1), ("B", 2), ("C", 3)]}, index=ticks().index)
    frame.iloc[::9, 1] = np.nan
    collection = split_in_time(frame, list(range(2, TICK_BARS, 2)))
    velocity = zarn.dask.avg_vel(collection, LENGTH, SMOOTH)
    (optimized,) = dask.optimize(velocity)
    graph = dict(optimized.__dask_graph__())
    most = max(len(dask.core.get_dependencies(graph, key)) for key in graph)
    assert most <= 10, most
    got = dask.compute(velocity, zarn.dask.avg_acc(collection, LENGTH, SMOOTH))
    for result, function in zip(got, [zarn.avg_vel, zarn.avg_acc]):
        expected = function(frame, LENGTH, SMOOTH)
        assert result.columns.equals(frame.columns) and result.index.equals(frame.index)
        assert_same_bits(result.to_numpy(), expected.to_numpy())
