import os
import re
import struct
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import zarn

pytest.importorskip("matplotlib", reason="the chart needs matplotlib (apt-get install python3-matplotlib)")

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def run_zarn(*arguments, cwd):
    env = dict(os.environ, MPLBACKEND="Agg")
    env["PYTHONPATH"] = os.pathsep.join(
        [str(Path(zarn.__file__).resolve().parents[1])] + env.get("PYTHONPATH", "").split(os.pathsep))
    return subprocess.run([sys.executable, "-m", "zarn", *arguments], cwd=cwd, env=env,
                          capture_output=True, text=True, timeout=120)


@pytest.fixture
def prices_csv(tmp_path):
    closes = 100 + np.cumsum(np.sin(np.arange(120) / 7.0))
    dates = np.datetime64("2020-01-01") + np.arange(closes.size)
    lines = ["date,open,close"] + [f"{d},0,{c:.4f}" for d, c in zip(dates, closes)]
    path = tmp_path / "prices.csv"
    path.write_text("\n".join(lines) + "\n")
    return path


def png_size(path):
    data = path.read_bytes()
    assert data[:8] == PNG_SIGNATURE
    return struct.unpack(">II", data[16:24])


@pytest.mark.parametrize("name, signature", [
    ("chart.png", PNG_SIGNATURE), ("chart.SVG", b"<?xml"), ("chart.pdf", b"%PDF-")])
def test_the_image_format_follows_the_extension(capsys, prices_csv, tmp_path, name, signature):
    out = tmp_path / name
    status, _, err = main_exit(capsys, "chart", str(prices_csv), "--length", "5", "-o", str(out))
    assert status == 0, err
    assert out.read_bytes().startswith(signature)


@pytest.mark.parametrize("header, column, dates", [
    ("Date,Open,Close", "Close", True),
    ("DATE,volume,Adj Close", "Adj Close", True),
    ("day,price", "price", False),  # the only numeric column, bar numbers
])
def test_default_columns_are_found_in_any_case(tmp_path, header, column, dates):
    from zarn import _chart

    path = tmp_path / "prices.csv"
    first = header.split(",")[0]
    rows = [f"2020-01-{d:02d}" if first.lower() in ("date", "day") else str(d) for d in range(1, 9)]
    fields = len(header.split(","))
    path.write_text(header + "\n" + "\n".join(
        r + "".join(f",{10 + i + k}" for k in range(fields - 1)) for i, r in enumerate(rows)) + "\n")
    prices = _chart.read_series(path)
    assert prices.name == column
    assert_same_values = prices.to_numpy() == np.arange(10, 18) + (fields - 2)
    assert assert_same_values.all()
    assert (prices.index.name == first) if dates else (prices.index.name == "bar")


def test_default_column_refuses_to_guess(tmp_path):
    from zarn import _chart

    path = tmp_path / "prices.csv"
    path.write_text("date,open,volume\n2020-01-01,1,2\n")
    with pytest.raises(ValueError, match="no column named close and several numeric columns"):
        _chart.read_series(path)


def test_chart_writes_a_png_of_three_panels(prices_csv, tmp_path):
    out = tmp_path / "chart.png"
    run = run_zarn("chart", str(prices_csv), "--column", "close", "--length", "14", "--smooth", "3",
                   "-o", str(out), cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    width, height = png_size(out)
    assert width > 500 and height > 500


def test_chart_draws_the_three_series_on_one_x_axis(prices_csv, tmp_path):
    from zarn import _chart

    prices = _chart.read_series(prices_csv, "close", "date")
    figure = _chart.draw(prices, 5, 3, tmp_path / "chart.png", "title")
    price, velocity, acceleration = figure.axes
    expected_velocity = zarn.avg_vel(prices.to_numpy(), 5, 3)
    expected_velocity[5] = np.nan  # the unscaled seed is left out
    for axes, expected in [(price, prices.to_numpy()), (velocity, expected_velocity),
                           (acceleration, zarn.avg_acc(prices.to_numpy(), 5, 3))]:
        line = axes.lines[-1]
        np.testing.assert_array_equal(line.get_ydata(), expected)
        np.testing.assert_array_equal(line.get_xdata(), prices.index.to_numpy())
        assert price.get_shared_x_axes().joined(price, axes)


def main_exit(capsys, *arguments):
    """Runs the command in this process: its exit status, stdout and stderr."""
    from zarn.__main__ import main

    try:
        status = main(list(arguments))
    except SystemExit as stop:
        status = stop.code
    captured = capsys.readouterr()
    return status, captured.out, captured.err


def test_version(capsys):
    status, out, _ = main_exit(capsys, "--version")
    assert status == 0 and out.strip() == f"python -m zarn {zarn.__version__}"


@pytest.mark.parametrize("name", ["chart.jpg", "chart"])
def test_an_unknown_image_format_is_refused_before_reading(capsys, tmp_path, name):
    status, _, err = main_exit(capsys, "chart", str(tmp_path / "none.csv"), "-o", str(tmp_path / name))
    assert status == 1 and "give it one of the extensions .png, .svg, .pdf" in err


def test_help_explains_the_chart_command(capsys):
    status, out, _ = main_exit(capsys, "--help")
    assert status == 0 and "chart" in out
    status, out, _ = main_exit(capsys, "chart", "--help")
    assert status == 0
    assert all(word in out for word in ("--column", "--length", "--smooth", "velocity"))


@pytest.mark.parametrize("arguments, message", [
    (["--column", "price"], "has no column 'price'; its columns are date, open, close"),
    (["--date-column", "day"], "has no date column 'day'; its columns are date, open, close"),
    (["--length", "0"], r"length must be a whole number in 1 \.\.\. 1073741823, got 0"),
    (["--smooth", "0"], r"smooth must be a whole number in 1 \.\.\. 2147483647, got 0"),
    (["--smooth", "x"], "invalid int value: 'x'"),
])
def test_chart_refuses_bad_arguments_and_writes_nothing(capsys, prices_csv, tmp_path, arguments,
                                                        message):
    out = tmp_path / "chart.png"
    status, _, err = main_exit(capsys, "chart", str(prices_csv), *arguments, "-o", str(out))
    assert status != 0
    assert re.search(message, err), err
    assert not out.exists()


def test_chart_of_a_missing_file_says_so(capsys, tmp_path):
    status, _, err = main_exit(capsys, "chart", str(tmp_path / "none.csv"), "-o",
                               str(tmp_path / "c.png"))
    assert status == 1 and "No such file" in err
