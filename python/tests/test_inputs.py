"""Inputs as users of current libraries hold them: pandas' pyarrow dtypes,
polars, pyarrow, xarray (each optional: skipped where not installed), 2-D
input along either axis; the warnings and errors they get; and a typed
client under mypy --strict."""

import os
import shutil
import subprocess
import sys
import textwrap
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import zarn
from support import assert_same_bits

LENGTH, SMOOTH = 3, 2
PRICES = (100 + np.cumsum(np.sin(np.arange(40) / 3.0))).astype(np.float32)
GAPPED = PRICES.copy()
GAPPED[[0, 1, 9, 20]] = np.nan
FUNCTIONS = pytest.mark.parametrize("function", [zarn.avg_vel, zarn.avg_acc],
                                    ids=["avg_vel", "avg_acc"])
NULLS = [0, 1, 9, 20]


def with_nulls(values):
    """GAPPED as a list with None for the gaps."""
    return [None if j in NULLS else float(v) for j, v in enumerate(PRICES)]


def expected(function, **options):
    return function(GAPPED, LENGTH, SMOOTH, **options)


@FUNCTIONS
@pytest.mark.parametrize("dtype", ["float[pyarrow]", "double[pyarrow]", "int64[pyarrow]"])
def test_pandas_pyarrow_columns_with_nulls_as_gaps(function, dtype):
    pytest.importorskip("pyarrow")
    values = with_nulls(PRICES) if dtype != "int64[pyarrow]" else [
        None if j in NULLS else int(v) for j, v in enumerate(PRICES)]
    reference = np.array([np.nan if v is None else v for v in values], dtype=np.float32)
    series = pd.Series(values, dtype=dtype, name="close")
    got = function(series, LENGTH, SMOOTH)
    assert got.name == "close" and got.index.equals(series.index)
    assert_same_bits(got.to_numpy(), function(reference, LENGTH, SMOOTH))
    frame = pd.DataFrame({"a": series, "b": pd.Series(PRICES)})
    assert_same_bits(function(frame, LENGTH, SMOOTH)["a"].to_numpy(), got.to_numpy())


@FUNCTIONS
def test_polars_series_and_frames(function):
    pl = pytest.importorskip("polars")
    series = pl.Series("close", with_nulls(PRICES), dtype=pl.Float64)
    got = function(series, LENGTH, SMOOTH)
    assert isinstance(got, pl.Series) and got.name == "close" and got.dtype == pl.Float32
    assert_same_bits(got.to_numpy(), expected(function))
    frame = pl.DataFrame({"close": series, "open": PRICES[::-1]})
    # As a column of the frame, the way polars adds one.
    added = frame.with_columns(function(frame["close"], LENGTH, SMOOTH).alias("indicator"))
    assert_same_bits(added["indicator"].to_numpy(), expected(function))
    both = function(frame, LENGTH, SMOOTH)
    assert isinstance(both, pl.DataFrame) and both.columns == ["close", "open"]
    assert_same_bits(both["open"].to_numpy(), function(PRICES[::-1], LENGTH, SMOOTH))
    mapped = frame.with_columns(pl.col("close").map_batches(
        lambda s: function(s, LENGTH, SMOOTH)).alias("indicator"))
    assert_same_bits(mapped["indicator"].to_numpy(), expected(function))
    with pytest.raises(TypeError, match="column 'flag' must be numeric .* got dtype Boolean"):
        function(frame.with_columns(pl.lit(True).alias("flag")), LENGTH, SMOOTH)


@FUNCTIONS
def test_pyarrow_arrays_and_chunked_arrays(function):
    pa = pytest.importorskip("pyarrow")
    array = pa.array(with_nulls(PRICES), type=pa.float64())
    got = function(array, LENGTH, SMOOTH)
    assert isinstance(got, pa.Array) and got.type == pa.float32()
    assert_same_bits(got.to_numpy(zero_copy_only=False), expected(function))
    chunked = pa.chunked_array([array[:15], array[15:]])
    got = function(chunked, LENGTH, SMOOTH)
    assert isinstance(got, pa.ChunkedArray)
    assert_same_bits(got.to_numpy(), expected(function))
    with pytest.raises(TypeError, match="got dtype string"):
        function(pa.array(["1", "2"]), LENGTH, SMOOTH)


@FUNCTIONS
def test_xarray_keeps_coordinates_and_name(function):
    xr = pytest.importorskip("xarray")
    time = pd.date_range("2021-01-01", periods=PRICES.size)
    array = xr.DataArray(GAPPED, dims=["time"], coords={"time": time}, name="close")
    got = function(array, LENGTH, SMOOTH)
    assert isinstance(got, xr.DataArray) and got.name == "close" and got.dims == ("time",)
    assert got.indexes["time"].equals(time)
    assert_same_bits(got.to_numpy(), expected(function))
    grid = xr.DataArray(np.stack([GAPPED, PRICES]), dims=["ticker", "time"],
                        coords={"ticker": ["a", "b"], "time": time}, name="close")
    got = function(grid, LENGTH, SMOOTH, axis="time")
    assert got.dims == ("ticker", "time") and list(got.coords["ticker"].values) == ["a", "b"]
    assert_same_bits(got.sel(ticker="a").to_numpy(), expected(function))


def test_avg_vel_acc_gives_each_library_its_frame():
    both = zarn.avg_vel_acc(GAPPED, LENGTH, SMOOTH, seed="empty")
    vel = zarn.avg_vel(GAPPED, LENGTH, SMOOTH, seed="empty")
    acc = zarn.avg_acc(GAPPED, LENGTH, SMOOTH)
    assert_same_bits(both["avg_vel"].to_numpy(), vel)
    assert_same_bits(both["avg_acc"].to_numpy(), acc)
    for module, make, read in [
            ("polars", lambda m: m.Series("x", GAPPED), lambda r, c: r[c].to_numpy()),
            ("pyarrow", lambda m: m.array(GAPPED), lambda r, c: r[c].to_numpy()),
            ("xarray", lambda m: m.DataArray(GAPPED, dims=["t"]), lambda r, c: r[c].to_numpy())]:
        try:
            library = __import__(module)
        except ImportError:
            continue
        result = zarn.avg_vel_acc(make(library), LENGTH, SMOOTH, seed="empty")
        assert_same_bits(read(result, "avg_vel"), vel)
        assert_same_bits(read(result, "avg_acc"), acc)


@FUNCTIONS
def test_axis_takes_a_series_per_row(function):
    matrix = np.stack([PRICES, GAPPED, PRICES[::-1]])
    by_rows = function(matrix, LENGTH, SMOOTH, axis=1)
    assert by_rows.shape == matrix.shape
    assert_same_bits(by_rows, function(matrix.T, LENGTH, SMOOTH).T)
    assert_same_bits(by_rows[1], expected(function))
    assert_same_bits(function(matrix, LENGTH, SMOOTH, axis=-1), by_rows)
    frame = pd.DataFrame(matrix, index=["a", "b", "c"])
    got = function(frame, LENGTH, SMOOTH, axis=1)
    assert got.index.equals(frame.index) and got.columns.equals(frame.columns)
    assert_same_bits(got.to_numpy(), by_rows)


@FUNCTIONS
def test_a_row_vector_is_not_taken_for_one_bar_series(function):
    row = PRICES[np.newaxis, :]
    with pytest.raises(ValueError, match=r"shape \(1, 40\): a row.*axis=1"):
        function(row, LENGTH, SMOOTH)
    assert_same_bits(function(row, LENGTH, SMOOTH, axis=1)[0], function(PRICES, LENGTH, SMOOTH))
    assert function(row, LENGTH, SMOOTH, axis=0).shape == (1, 40)  # asked for
    for axis, error in ((2, ValueError), ("rows", TypeError), (True, TypeError)):
        with pytest.raises(error, match="axis"):
            function(np.ones((3, 3)), LENGTH, SMOOTH, axis=axis)
    with pytest.raises(ValueError, match="axis 1 is out of range for one-dimensional"):
        function(PRICES, LENGTH, SMOOTH, axis=1)


@pytest.mark.parametrize("values, dtype", [
    (pd.Series([True, False, None], dtype="boolean"), "boolean"),
    (pd.Series(["1.5", "2.5"], dtype="string"), "string"),
])
def test_errors_name_the_dtype_the_input_has(values, dtype):
    with pytest.raises(TypeError, match=f"must be numeric \\(ints or floats\\), got dtype {dtype}$"):
        zarn.avg_vel(values, LENGTH, SMOOTH)


def test_update_many_refuses_a_matrix_in_its_own_words():
    with pytest.raises(ValueError) as refused:
        zarn.VelocityStream(3, 3).update_many(np.ones((3, 3)))
    assert str(refused.value) == ("values must be one-dimensional (the bars to feed, in turn), "
                                  "got shape (3, 3)")


def test_each_unsorted_call_warns_on_its_own_line(tmp_path):
    script = tmp_path / "client.py"
    script.write_text(textwrap.dedent("""\
        import numpy as np
        import pandas as pd
        import zarn
        index = pd.DatetimeIndex(["2020-01-03", "2020-01-01", "2020-01-02", "2020-01-04"])
        s = pd.Series([1.0, 2.0, 4.0, 8.0], index=index)
        frame = pd.DataFrame({"a": s, "b": s})
        zarn.avg_vel(s, 1, 1)
        zarn.avg_acc(s.astype("Float64"), 1, 1)
        zarn.avg_vel(frame, 1, 1)
        zarn.avg_vel_acc(s, 1, 1)
        """))
    env = dict(os.environ, PYTHONPATH=str(Path(zarn.__file__).resolve().parents[1]))
    run = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, env=env,
                         timeout=60)
    assert run.returncode == 0, run.stderr
    lines = [line for line in run.stderr.splitlines() if "UserWarning" in line]
    assert [line.split(":")[1] for line in lines] == ["7", "8", "9", "10"], run.stderr
    assert all(line.startswith(str(script)) for line in lines), run.stderr


def test_a_typed_client_passes_mypy_strict():
    pytest.importorskip("mypy", reason="mypy comes with the PyPI environment (scripts/deps/python.txt)")
    from importlib import metadata

    try:
        metadata.version("pandas-stubs")
    except metadata.PackageNotFoundError:
        pytest.skip("needs pandas-stubs (scripts/deps/python.txt)")
    client = Path(__file__).resolve().parent / "typed" / "client.py"
    package = Path(zarn.__file__).resolve().parent
    assert (package / "py.typed").is_file() and (package / "_zarn.pyi").is_file()
    run = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental",
                          "--cache-dir", os.devnull, str(client)],
                         capture_output=True, text=True, timeout=300,
                         cwd=client.parent)
    assert run.returncode == 0, run.stdout + run.stderr
    assert "Success" in run.stdout
