"""Reads a price file (CSV and its kin) into one series of bars, by the
project's rules for price files (tests/data/csv/README.md): the encoding,
the line ends, the delimiter, the header, the price and date columns, gaps,
numbers with either decimal mark, dates in UTC and the rows' time order.
Every refusal is a PriceFileError naming the file, the line and the column."""

import calendar
import math
import re
from dataclasses import dataclass, field

import numpy as np

GAPS = {"", "-", "na", "n/a", "#n/a", "null", "nan", "-nan", "+nan"}
DATE_NAMES = {"date", "time", "datetime", "timestamp", "datum"}
TICKER_NAMES = {"ticker", "symbol", "ric", "isin", "instrument"}
DELIMITERS = ("\t", ";", "|", ",")  # the order that wins a tie


class PriceFileError(ValueError):
    """A file refused: kind is one of utf16, gzip, zip, binary, empty, quote,
    ragged, column, number, gap, date, ambiguous-date, numeric-date, order,
    group; line is 1-based, or None."""

    def __init__(self, path, kind, message, line=None):
        where = f"{path}:{line}" if line is not None else f"{path}"
        super().__init__(f"{where}: {message}")
        self.kind, self.line, self.path = kind, line, path


@dataclass
class Bars:
    """The series read: prices (float32, NaN for gaps) and, for a file with
    dates, times (datetime64[ms], UTC), else None; in time order."""
    prices: np.ndarray
    times: object
    price_name: str
    date_name: object
    order: str  # as-is or reversed
    warnings: list = field(default_factory=list)


def quote_cell(text):
    """A cell for a message: at most 40 characters, escaped."""
    out = []
    for ch in text[:40]:
        code = ord(ch)
        if ch in "\"\\":
            out.append("\\" + ch)
        elif 0xDC80 <= code <= 0xDCFF:  # a byte that is not UTF-8
            out.append(f"\\x{code - 0xDC00:02X}")
        elif code < 0x20 or code == 0x7F:
            out.append(f"\\x{code:02X}")
        else:
            out.append(ch)
    return '"' + "".join(out) + '"' + ("..." if len(text) > 40 else "")


def _name(text):
    name = text.strip(" \t").lower()
    if len(name) >= 2 and name[0] == "<" and name[-1] == ">":
        name = name[1:-1]
    return name


# ------------------------------------------------------------------ text

def _lines(path, data):
    if data[:2] in (b"\xff\xfe", b"\xfe\xff"):
        raise PriceFileError(path, "utf16", "the file is UTF-16; save it as UTF-8")
    if data[:2] == b"\x1f\x8b":
        raise PriceFileError(path, "gzip", "the file is gzip-compressed; decompress it first")
    if data[:4] == b"PK\x03\x04":
        raise PriceFileError(path, "zip", "the file is a zip archive (a spreadsheet workbook?); "
                                          "export it as CSV")
    if data[:3] == b"\xef\xbb\xbf":
        data = data[3:]
    first = data.split(b"\n", 1)[0]
    if len(first) >= 4 and all(first[i] == 0 for i in range(1, len(first) - 1, 2)):
        raise PriceFileError(path, "utf16", "the file is UTF-16; save it as UTF-8")
    text = data.decode("utf-8", errors="surrogateescape")
    cr, lf = text.find("\r"), text.find("\n")
    if cr >= 0 and (lf < 0 or cr < lf) and text[cr + 1:cr + 2] != "\n":
        lines = text.split("\r")
    else:
        lines = [l[:-1] if l.endswith("\r") else l for l in text.split("\n")]
    while lines and not lines[-1].strip(" \t"):
        lines.pop()
    return lines


def _check_binary(path, line, number):
    for ch in line:
        if ch == "\0" or (ord(ch) < 0x20 and ch not in "\t\r\n"):
            raise PriceFileError(path, "binary", "the file holds binary data, not text", number)


def _delimiter(line):
    counts = dict.fromkeys(DELIMITERS, 0)
    quoted = False
    for ch in line:
        if ch == '"':
            quoted = not quoted
        elif not quoted and ch in counts:
            counts[ch] += 1
    best = max(counts.values())
    return None if best == 0 else next(d for d in DELIMITERS if counts[d] == best)


def _split(path, line, number, delimiter):
    if delimiter is None:
        parts, blanks = [line], " \t"
    else:
        blanks = " " if delimiter == "\t" else " \t"
        parts = None
    fields, i, n = [], 0, len(line)
    if parts is not None:
        field_text = line.strip(blanks)
        if field_text.startswith('"'):
            return [_unquote(path, field_text, number, 1, blanks)]
        return [field_text]
    while True:
        while i < n and line[i] in blanks:
            i += 1
        if i < n and line[i] == '"':
            j, chars = i + 1, []
            while True:
                if j >= n:
                    raise PriceFileError(path, "quote", f"column {len(fields) + 1}: quoted field "
                                                        f"without its closing quote", number)
                if line[j] == '"':
                    if j + 1 < n and line[j + 1] == '"':
                        chars.append('"')
                        j += 2
                        continue
                    break
                chars.append(line[j])
                j += 1
            j += 1
            while j < n and line[j] in blanks:
                j += 1
            if j < n and line[j] != delimiter:
                raise PriceFileError(path, "quote", f"column {len(fields) + 1}: text after a "
                                                    f"closing quote", number)
            fields.append("".join(chars))
            i = j
        else:
            j = line.find(delimiter, i)
            j = n if j < 0 else j
            fields.append(line[i:j].strip(blanks))
            i = j
        if i >= n:
            return fields
        i += 1  # past the delimiter
        if i == n:
            fields.append("")
            return fields


def _unquote(path, text, number, column, blanks):
    body, chars, j = text, [], 1
    while True:
        if j >= len(body):
            raise PriceFileError(path, "quote", f"column {column}: quoted field without its "
                                                f"closing quote", number)
        if body[j] == '"':
            if body[j + 1:j + 2] == '"':
                chars.append('"')
                j += 2
                continue
            break
        chars.append(body[j])
        j += 1
    if body[j + 1:].strip(blanks):
        raise PriceFileError(path, "quote", f"column {column}: text after a closing quote", number)
    return "".join(chars)


# ------------------------------------------------------------------ cells

_NUMBER = re.compile(r"[+-]?(?:(?:\d{1,3}(?:T\d{3})+|\d+)(?:D\d*)?|D\d+)(?:[eE][+-]?\d+)?")
_INF = re.compile(r"[+-]?inf(?:inity)?", re.I)
_ISO = re.compile(r"(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?"
                  r"(Z|[+-]\d{2}(?::?\d{2})?)?)?")
_US = re.compile(r"(\d{1,2})/(\d{1,2})/(\d+)(?: (\d{1,2}):(\d{2})(?::(\d{2}))?)?(?: ?([AaPp][Mm]))?")
_EU = re.compile(r"(\d{1,2})\.(\d{1,2})\.(\d+)(?: (\d{1,2}):(\d{2})(?::(\d{2}))?)?")
_DASH_YEAR_LAST = re.compile(r"\d{1,2}-\d{1,2}-\d{2,4}(?:[T ].*)?")
_COMPACT = re.compile(r"\d{8}")


def is_gap(cell):
    return cell.strip(" \t").lower() in GAPS


def _number_pattern(text, comma_decimal):
    """The number regex with D the decimal mark and T the thousands mark."""
    d, t = (",", ".") if comma_decimal else (".", ",")
    return _NUMBER.pattern.replace("D", re.escape(d)).replace("T", re.escape(t))


_PATTERNS = {c: re.compile(_number_pattern("", c)) for c in (False, True)}


def parse_number(text, comma_decimal):
    """The float of a number cell, or None when it is not one."""
    if _INF.fullmatch(text):
        return -math.inf if text.startswith("-") else math.inf
    if not _PATTERNS[comma_decimal].fullmatch(text):
        return None
    if comma_decimal:
        text = text.replace(".", "").replace(",", ".")
    else:
        text = text.replace(",", "")
    return float(text)


def _looks_like_date(text):
    return bool(_ISO.fullmatch(text) or _US.fullmatch(text) or _EU.fullmatch(text)
                or _DASH_YEAR_LAST.fullmatch(text))


def _kind(text, delimiter):
    if is_gap(text):
        return "gap"
    if _looks_like_date(text):
        return "date"
    if parse_number(text, False) is not None or (
            delimiter != "," and parse_number(text, True) is not None):
        return "number"
    return "text"


def _date_form(text, named):
    if _ISO.fullmatch(text):
        return "iso"
    if _US.fullmatch(text):
        return "us"
    if _EU.fullmatch(text):
        return "eu"
    if named and _COMPACT.fullmatch(text):
        return "compact"
    return None


def _to_ms(path, number, column, text, form):
    """Milliseconds since 1970 in UTC of a date cell of the given form."""
    bad = PriceFileError(path, "date", f"column {column}: {quote_cell(text)} is not a date of "
                                       f"the column's form", number)
    hour = minute = second = ms = 0
    offset = 0
    if form == "iso":
        m = _ISO.fullmatch(text)
        if not m:
            raise bad
        y, mo, d = int(m[1]), int(m[2]), int(m[3])
        if m[4]:
            hour, minute = int(m[4]), int(m[5])
            second = int(m[6] or 0)
            if m[7]:
                if len(m[7]) > 3:
                    raise PriceFileError(path, "date", f"column {column}: {quote_cell(text)} has "
                                                       f"a fraction of a second finer than a "
                                                       f"millisecond", number)
                ms = int(m[7].ljust(3, "0"))
            if m[8] and m[8] != "Z":
                sign = -1 if m[8][0] == "-" else 1
                digits = m[8][1:].replace(":", "")
                offset = sign * (int(digits[:2]) * 60 + int(digits[2:4] or 0))
    elif form in ("us", "eu"):
        m = (_US if form == "us" else _EU).fullmatch(text)
        if not m:
            raise bad
        a, b, y = int(m[1]), int(m[2]), m[3]
        if len(y) != 4:
            raise PriceFileError(path, "ambiguous-date", f"column {column}: {quote_cell(text)} "
                                                         f"has a two-digit year", number)
        y = int(y)
        if form == "us":
            if a > 12:
                raise PriceFileError(path, "ambiguous-date",
                                     f"column {column}: {quote_cell(text)} could be DD/MM/YYYY "
                                     f"or MM/DD/YYYY", number)
            mo, d = a, b
        else:
            d, mo = a, b
        if m[4]:
            hour, minute, second = int(m[4]), int(m[5]), int(m[6] or 0)
        if form == "us" and m[7]:
            if not 1 <= hour <= 12:
                raise bad
            hour = hour % 12 + (12 if m[7].lower() == "pm" else 0)
    else:
        if not _COMPACT.fullmatch(text):
            raise bad
        y, mo, d = int(text[:4]), int(text[4:6]), int(text[6:])
    if not (1 <= mo <= 12 and 1 <= d <= calendar.monthrange(y, mo)[1] and hour < 24
            and minute < 60 and second < 60):
        raise PriceFileError(path, "date", f"column {column}: {quote_cell(text)} is not a "
                                           f"possible date", number)
    days = (np.datetime64(f"{y:04d}-{mo:02d}-{d:02d}", "D") - np.datetime64("1970-01-01", "D"))
    return ((int(days.astype(np.int64)) * 24 + hour) * 60 + minute - offset) * 60_000 + \
        second * 1000 + ms


# ------------------------------------------------------------------ file

def _pick(path, names, wanted, what):
    """A column by 1-based index or by name (exact, else the one in any case)."""
    if wanted.isdigit() and 1 <= int(wanted) <= len(names):
        return int(wanted) - 1
    if wanted in names:
        return names.index(wanted)
    matches = [i for i, n in enumerate(names) if _name(n) == _name(wanted)]
    if len(matches) == 1:
        return matches[0]
    raise PriceFileError(path, "column", f"no {what} column {wanted!r}; the columns are "
                                         f"{', '.join(names)}", 1)


def read(path, column=None, date=None, header=None, delimiter=None, decimal_comma=False,
         comment="#"):
    """The bars of a price file. column, date: a name or 1-based index (date
    also "none"); header: None to decide, True or False; delimiter: None to
    decide, or a character ("tab" for a tab)."""
    with open(path, "rb") as file:
        data = file.read()
    lines = _lines(path, data)
    start = 0
    while start < len(lines) and (not lines[start].strip(" \t") or
                                  (comment and lines[start].startswith(comment))):
        _check_binary(path, lines[start], start + 1)
        start += 1
    if start == len(lines):
        raise PriceFileError(path, "empty", "no rows")
    _check_binary(path, lines[start], start + 1)
    if delimiter == "tab":
        delimiter = "\t"
    delimiter = _delimiter(lines[start]) if delimiter is None else delimiter
    first = _split(path, lines[start], start + 1, delimiter)
    width = len(first)
    rows = []  # (line number, fields)
    for number in range(start + 2, len(lines) + 1):
        fields = _split(path, lines[number - 1], number, delimiter)
        if len(fields) != width:
            split = "tab" if delimiter == "\t" else repr(delimiter) if delimiter else "nothing"
            raise PriceFileError(path, "ragged", f"{len(fields)} fields where the "
                                                 f"{'header' if header is not False else 'first row'} "
                                                 f"has {width} (fields split at {split}: "
                                                 f"--delimiter sets another)", number)
        rows.append((number, fields))
    if header is None:
        header = False
        for c, name in enumerate(first):
            if _kind(name, delimiter) != "text":
                continue
            below = next((f[c] for _, f in rows if not is_gap(f[c])), None)
            if below is None or _kind(below, delimiter) != "text":
                header = True
                break
    if header:
        names = first
    else:
        rows.insert(0, (start + 1, first))
        names = ["value"] if width == 1 else [f"column{i + 1}" for i in range(width)]
    if not rows:
        raise PriceFileError(path, "empty", "no rows", start + 1)
    _check_binary(path, lines[rows[0][0] - 1], rows[0][0])
    header_line = start + 1 if header else None
    lowered = [_name(n) for n in names]

    def first_cell(c):
        return next((f[c] for _, f in rows if not is_gap(f[c])), None)

    # The date column.
    if date is not None and str(date).lower() == "none":
        date_column = None
    elif date is not None:
        date_column = _pick(path, names, str(date), "date")
    else:
        date_column = next((c for c, n in enumerate(lowered) if n in DATE_NAMES), None)
        if date_column is None:
            date_column = next((c for c in range(width) if first_cell(c) is not None
                                and _looks_like_date(first_cell(c).strip())), None)
    if date_column is not None and width == 1 and date is None:
        date_column = None
    # The price column.
    if column is not None:
        price = _pick(path, names, str(column), "price")
    elif width == 1:
        price = 0
    else:
        candidates = [c for c in range(width) if c != date_column]
        price = next((c for c in candidates if lowered[c] == "close"), None)
        if price is None:
            price = next((c for c in candidates if lowered[c] in ("adj close", "adjclose",
                                                                   "adj_close")), None)
        if price is None:
            numeric = [c for c in candidates if first_cell(c) is not None
                       and _kind(first_cell(c), delimiter) == "number"]
            if len(numeric) == 1:
                price = numeric[0]
            elif not numeric:
                raise PriceFileError(path, "column", "no column of numbers to compute on",
                                     header_line or 1)
            else:
                listed = ", ".join(f'"{names[c]}"' for c in numeric)
                raise PriceFileError(path, "column", f"several columns hold numbers ({listed}) "
                                                     f"and none is named close or adj close: "
                                                     f"give --column", header_line or 1)
    if price == date_column:
        date_column = None
    price_label = f'column {price + 1} ("{names[price]}")' if header else f"column {price + 1}"

    # Prices: the decimal mark from the first price.
    first_price = first_cell(price)
    comma = decimal_comma or (delimiter != "," and first_price is not None
                              and "," in first_price and first_price.rfind(",") >
                              first_price.rfind("."))
    prices = np.empty(len(rows), dtype=np.float32)
    for k, (number, fields) in enumerate(rows):
        cell = fields[price]
        if is_gap(cell):
            prices[k] = np.nan
            continue
        value = parse_number(cell, comma)
        if value is None:
            hint = ""
            if not comma and delimiter != "," and parse_number(cell, True) is not None:
                hint = " (for a decimal comma give --decimal-comma)"
            raise PriceFileError(path, "number", f"{price_label}: {quote_cell(cell)} is not a "
                                                 f"number{hint}", number)
        with np.errstate(over="ignore"):
            narrowed = np.float32(value)
        if math.isinf(narrowed) and not math.isinf(value):
            raise PriceFileError(path, "number", f"{price_label}: {quote_cell(cell)} is beyond "
                                                 f"the float range", number)
        prices[k] = narrowed

    warnings = []
    tickers = next((c for c, n in enumerate(lowered) if n in TICKER_NAMES
                    and len({f[c] for _, f in rows}) > 1), None)
    if tickers is not None:
        warnings.append(f"{path}: column {names[tickers]!r} changes between rows: the file may "
                        f"hold several series (read here as one; give --group-by "
                        f"{names[tickers]} to the zarn tool to compute each)")

    times = None
    order = "as-is"
    if date_column is not None:
        dlabel = f'column {date_column + 1} ("{names[date_column]}")' if header else \
            f"column {date_column + 1}"
        named = lowered[date_column] in DATE_NAMES
        first_date = first_cell(date_column)
        form = _date_form(first_date.strip(), named) if first_date is not None else None
        if form is None and first_date is not None:
            number_line = next(n for n, f in rows if not is_gap(f[date_column]))
            text = first_date.strip()
            if _DASH_YEAR_LAST.fullmatch(text):
                raise PriceFileError(path, "ambiguous-date", f"{dlabel}: {quote_cell(text)} has "
                                                             f"the year last", number_line)
            if parse_number(text, False) is not None:
                raise PriceFileError(path, "numeric-date", f"{dlabel} holds plain numbers "
                                                           f"({quote_cell(text)}), not dates: "
                                                           f"give --date none to number the "
                                                           f"bars instead", number_line)
            raise PriceFileError(path, "date", f"{dlabel}: {quote_cell(text)} is not a date",
                                 number_line)
        ms = np.empty(len(rows), dtype=np.int64)
        for k, (number, fields) in enumerate(rows):
            cell = fields[date_column].strip(" \t")
            if not cell:
                raise PriceFileError(path, "date", f"{dlabel}: an empty date", number)
            ms[k] = _to_ms(path, number, dlabel, cell, form)
        if len(ms) > 1:
            steps = np.diff(ms)
            if (steps < 0).all():
                order = "reversed"
                ms, prices = ms[::-1].copy(), prices[::-1].copy()
            elif not (steps > 0).all():
                k = int(np.flatnonzero(steps <= 0)[0]) + 1 if (steps > 0)[0] else \
                    int(np.flatnonzero(steps >= 0)[0]) + 1
                number, fields = rows[k]
                before = rows[k - 1][1][date_column].strip()
                extra = f"; give --group-by {names[tickers]} to the zarn tool" if tickers \
                    is not None else ""
                raise PriceFileError(path, "order", f"{dlabel}: {quote_cell(fields[date_column].strip())} "
                                                    f"after {quote_cell(before)}: the dates must "
                                                    f"rise (or fall) from row to row{extra}", number)
        times = ms.astype("datetime64[ms]")
    return Bars(prices, times, names[price], None if date_column is None else names[date_column],
                order, warnings)
