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


def test_chart_writes_a_png_of_three_panels(prices_csv, tmp_path):
    out = tmp_path / "chart.png"
    run = run_zarn("chart", str(prices_csv), "--column", "close", "--length", "14", "--smooth", "3",
                   "-o", str(out), cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    width, height = png_size(out)
    assert width > 500 and height > 500


@pytest.mark.parametrize("data", [
    lambda prices: prices,
    lambda prices: prices.to_frame("Close").assign(volume=1),
    lambda prices: prices.to_numpy(),
], ids=["Series", "DataFrame", "ndarray"])
def test_plot_draws_the_three_series_on_one_x_axis(data):
    import pandas as pd
    from matplotlib.figure import Figure

    index = pd.date_range("2020-01-01", periods=60, name="date")
    prices = pd.Series(100 + np.cumsum(np.sin(np.arange(60) / 5.0)), index=index, name="close")
    prices.iloc[[3, 30]] = np.nan
    figure = zarn.plot(data(prices), 5, 3)
    assert isinstance(figure, Figure)
    price, velocity, acceleration = figure.axes
    expected_velocity = zarn.avg_vel(prices.to_numpy(), 5, 3, seed="empty")
    for axes, expected in [(price, prices.to_numpy()), (velocity, expected_velocity),
                           (acceleration, zarn.avg_acc(prices.to_numpy(), 5, 3))]:
        line = axes.lines[-1]
        np.testing.assert_array_equal(line.get_ydata(), expected)
        assert price.get_shared_x_axes().joined(price, axes)
    x = price.lines[-1].get_xdata()
    assert (len(x) == 60) and (x[-1] == index[-1] if not isinstance(data(prices), np.ndarray)
                               else x[-1] == 59)


def test_plot_draws_candles_from_open_high_low():
    import pandas as pd

    frame = pd.DataFrame({"Open": [10, 11, 12, 11, 13.0], "High": [12, 12, 13, 13, 14.0],
                          "Low": [9, 10, 11, 10, 12.0], "Close": [11, 10, 12.5, 12, 13.5]})
    price = zarn.plot(frame, 1, 1).axes[0]
    wicks_up, bodies_up, wicks_down, bodies_down = price.collections
    assert len(wicks_up.get_segments()) == 4 and len(wicks_down.get_segments()) == 1
    with pytest.raises(ValueError, match="candles need all of open=, high= and low="):
        zarn.plot(frame.rename(columns={"Low": "bottom"}), 1, 1, open="Open")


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


def test_chart_reads_files_by_the_price_file_rules(capsys, tmp_path):
    # Newest first, semicolons, decimal commas, a "-" gap: as the tool reads it.
    path = tmp_path / "export.csv"
    rows = [f"{d:02d}.01.2024;{100 + d},5" for d in range(28, 0, -1)]
    rows[5] = rows[5].split(";")[0] + ";-"
    path.write_text("Datum;Schluss\n" + "\n".join(rows) + "\n")
    out = tmp_path / "chart.png"
    status, _, err = main_exit(capsys, "chart", str(path), "--length", "3", "-o", str(out))
    assert status == 0, err
    assert "taken in reverse" in err and out.exists()


@pytest.mark.parametrize("content, arguments, message", [
    ("time,close\n2020.5,1\n2020.6,2\n", [], r"data\.csv, line 2: column 1 \(\"time\"\): \"2020.5\" "
                                                r"is a plain number.*give --date none"),
    ("date,close\n2020-01-02,1\n2020-01-01,2\n2020-01-03,3\n", [],
     r"data\.csv, line 4: column 1 \(\"date\"\): \"2020-01-03\" after \"2020-01-01\""),
    ("date;close\n2020-01-01;1\n2020-01-02;x\n", [],
     r"data\.csv, line 3: column 2 \(\"close\"\): \"x\" is not a number"),
    ("date,close\n13/01/2024,1\n14/01/2024,2\n", [],
     r"data\.csv, line 2: .*give --day-first to read DD/MM/YYYY"),
])
def test_chart_refuses_a_file_naming_file_line_and_column(capsys, tmp_path, content, arguments,
                                                          message):
    path = tmp_path / "data.csv"
    path.write_text(content)
    status, _, err = main_exit(capsys, "chart", str(path), *arguments, "-o",
                               str(tmp_path / "c.png"))
    assert status == 1 and re.search(message, err), err


def test_chart_numbers_the_bars_of_a_numeric_date_column_on_request(capsys, tmp_path):
    path = tmp_path / "data.csv"
    path.write_text("time,close\n" + "".join(f"{2020 + k / 10},{k}\n" for k in range(20)))
    status, _, err = main_exit(capsys, "chart", str(path), "--date", "none", "--length", "2",
                               "-o", str(tmp_path / "c.svg"))
    assert status == 0, err


@pytest.mark.parametrize("arguments, message", [
    (["--column", "price"], 'no column named "price"; the header has "date", "open", "close"'),
    (["--date", "day"], 'no column named "day"; the header has "date", "open", "close"'),
    (["--date-format", "%Q"], "date_format '%Q': %Q is not a code it takes"),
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
