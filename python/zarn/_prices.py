"""Reads a price file (CSV and its kin) into one series of bars by the
project's rules for price files (docs/csv-rules.md), with the reader the
zarn tool and the web page use, compiled into the package (zarn._zarn):
the encoding, the line ends, the delimiter, the header, the price and date
columns, gaps, numbers with either decimal mark, dates in UTC and the rows'
time order. Every refusal is a PriceFileError naming the file, the line and
the column, and the option that reads the file where one does."""

from dataclasses import dataclass, field

import numpy as np

from . import _zarn


class PriceFileError(ValueError):
    """A file refused: kind is one of utf16, gzip, zip, binary, long-line,
    empty, quote, ragged, column, number, ambiguous-decimal, gap, date,
    ambiguous-date, numeric-date, order, group; line is 1-based, or None."""

    def __init__(self, path, kind, message, line=None):
        super().__init__(message)
        self.kind, self.line, self.path = kind, line, path


@dataclass
class Bars:
    """The series read: prices (float32, NaN for gaps) and, for a file with
    dates, times (datetime64[ms], UTC), else None; in time order. groups:
    with group_by=, each group's value and number of bars, in file order.
    notes: what the reader says of the file (Unix seconds, ...)."""
    prices: np.ndarray
    times: object
    price_name: str
    date_name: object
    order: str  # as-is or reversed
    warnings: list = field(default_factory=list)
    notes: list = field(default_factory=list)
    groups: list = field(default_factory=list)


def read(path, column=None, date=None, header=None, delimiter=None, decimal_comma=False,
         comment="#", *, decimal=None, day_first=False, date_format=None, group_by=None,
         max_line=2**20, spelling="python"):
    """The bars of a price file. column, date, group_by: a name or 1-based
    index (date also "none"); header: None to decide, True or False;
    delimiter: None to decide, or a character ("tab" for a tab); decimal:
    None to decide, "," or "." (decimal_comma=True is ","); day_first: slash
    and dash dates are DD/MM/YYYY; date_format: the dates' form in strftime
    codes; max_line: the longest line read, in bytes. spelling="tool" names
    the zarn tool's options in messages."""
    if decimal_comma and decimal is None:
        decimal = ","
    got = _zarn.read_prices(str(path), column=column, date=date, header=header,
                            delimiter=delimiter, decimal=decimal, comment=comment,
                            group_by=group_by, day_first=bool(day_first), date_format=date_format,
                            max_line=max_line, spelling=spelling)
    if isinstance(got, tuple):
        _, kind, message, line = got
        raise PriceFileError(path, kind, message, line or None)
    names = got["names"]
    times = None
    if got["times"] is not None:
        times = np.frombuffer(got["times"], dtype=np.int64).view("datetime64[ms]")
    groups = [(key, rows) for key, rows, _ in got["groups"]] if group_by is not None else []
    return Bars(np.frombuffer(got["prices"], dtype=np.float32), times, names[got["column"]],
                None if got["date"] is None else names[got["date"]],
                "reversed" if got["reversed"] else "as-is",
                [got["warning"]] if got["warning"] else [],
                [f"{path}: {got['note']}"] if got["note"] else [], groups)
