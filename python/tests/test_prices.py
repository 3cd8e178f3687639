"""The package's reader of price files (the tool's, compiled in) against the
table of cases that every reader of the project passes (tests/data/csv/):
every row, with every option of the table."""

import csv
import math
import os
import shlex
from pathlib import Path

import numpy as np
import pytest

from support import REPOSITORY
from zarn import _prices

TABLE = Path(os.environ.get("ZARN_CSV_CASES", REPOSITORY / "tests" / "data" / "csv"))
# The reader's options in the tool's spelling.
OPTIONS = {"--header": ("header", True), "--no-header": ("header", False),
           "--decimal-comma": ("decimal", ","), "--decimal-point": ("decimal", "."),
           "--day-first": ("day_first", True)}
VALUED = {"--column": "column", "--date": "date", "--delimiter": "delimiter",
          "--comment": "comment", "--group-by": "group_by", "--date-format": "date_format",
          "--max-line": "max_line"}


def cases():
    if not (TABLE / "cases.csv").is_file():
        return [pytest.param(None, id="no table", marks=pytest.mark.skip(
            reason=f"no {TABLE / 'cases.csv'}"))]
    with open(TABLE / "cases.csv", newline="") as table:
        rows = list(csv.DictReader(table))
    return [pytest.param(r, id=f"{r['input']} {r['options']}".strip()) for r in rows]


def options_of(text):
    words, options = shlex.split(text), {}
    while words:
        word = words.pop(0)
        if word in OPTIONS:
            key, value = OPTIONS[word]
            options[key] = value
        elif word in VALUED:
            value = words.pop(0)
            options[VALUED[word]] = int(value) if word == "--max-line" else value
        else:
            raise AssertionError(f"an option the reader does not take: {word}")
    return options


def expected_series(name):
    with open(TABLE / "expected" / name, newline="") as file:
        rows = list(csv.DictReader(file))
    prices = np.array([np.nan if r["price"] == "gap" else float(r["price"]) for r in rows],
                      dtype=np.float64).astype(np.float32)
    return [r["time"] for r in rows], prices, [r["group"] for r in rows if "group" in r]


def iso(ms):
    return str(np.datetime64(int(ms), "ms")) + "Z"


@pytest.mark.parametrize("case", cases())
def test_the_reader_follows_the_table_of_price_files(case):
    options = options_of(case["options"])
    path = TABLE / "inputs" / case["input"]
    if case["error"]:
        with pytest.raises(_prices.PriceFileError) as refused:
            _prices.read(path, **options)
        assert refused.value.kind == case["error"], str(refused.value)
        if case["line"]:
            assert refused.value.line == int(case["line"]), str(refused.value)
        assert str(path) in str(refused.value)
        return
    bars = _prices.read(path, **options)
    times, prices, groups = expected_series(case["expected"])
    assert bars.order == case["order"]
    got = [iso(t) for t in bars.times.astype(np.int64)] if bars.times is not None else \
        [str(j) for j in range(bars.prices.size)]
    assert got == times
    np.testing.assert_array_equal(bars.prices.view(np.uint32)[~np.isnan(prices)],
                                  prices.view(np.uint32)[~np.isnan(prices)])
    assert np.isnan(bars.prices[np.isnan(prices)]).all()
    assert bool(bars.warnings) == (case["warning"] == "tickers")
    if groups:
        assert [key for key, rows in bars.groups for _ in range(rows)] == groups
