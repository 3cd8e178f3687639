// CSV prices as binary32, each number rounded once from its decimal text
// (as the native tool reads them), not through a double first.

const f32 = new Float32Array(1);
const u32 = new Uint32Array(f32.buffer);

// The float32 nearest to the decimal text, ties to even. parseFloat then
// Math.fround is right unless the double lands exactly halfway between two
// floats; that case is settled exactly.
const f64 = new Float64Array(1);
const u64 = new Uint32Array(f64.buffer);
const LOW = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1 ? 0 : 1; // the low word's index

export function parseFloat32(text) {
  const d = Number(text);
  const f = Math.fround(d);
  if (!Number.isFinite(f) || f === d) return f;
  // A halfway point has at most 25 significant bits: the low 28 of the
  // double's 52 are zero.
  f64[0] = d;
  if ((u64[LOW] & 0x0fffffff) !== 0) return f;
  f32[0] = f;
  const bits = u32[0];
  u32[0] = (d > f) === (f > 0) ? bits + 1 : bits - 1;
  const other = f32[0];
  const mid = (f + other) / 2; // exact: 25 significant bits
  if (d !== mid) return f;
  const order = compareDecimal(text.trim(), mid);
  if (order === 0) return (bits & 1) === 0 ? f : other;
  return (order > 0) === (other > f) ? other : f;
}

// Sign of (decimal text - m), exactly.
function compareDecimal(text, m) {
  const match = /^([+-]?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?$/.exec(text);
  if (!match) return Math.sign(Number(text) - m);
  const negative = match[1] === '-';
  let digits = BigInt((match[2] || '') + (match[3] || '') || '0');
  let exponent10 = Number(match[4] || 0) - (match[3] || '').length;
  if (negative) digits = -digits;
  // m = mantissa * 2^exponent2
  let exponent2 = 0, mantissa = m;
  while (!Number.isInteger(mantissa)) { mantissa *= 2; --exponent2; }
  let lhs = digits, rhs = BigInt(mantissa);
  if (exponent10 >= 0) lhs *= 10n ** BigInt(exponent10); else rhs *= 10n ** BigInt(-exponent10);
  if (exponent2 >= 0) rhs *= 2n ** BigInt(exponent2); else lhs *= 2n ** BigInt(-exponent2);
  return lhs > rhs ? 1 : lhs < rhs ? -1 : 0;
}

// A price file read as the zarn tool reads it: the delimiter (',' ';' or
// tab) from the first line, a decimal comma found from the numbers, quoted
// fields, a header unless a field of the first line is a number, the prices
// from close (else adj close, else the only column of numbers), gaps as the
// tool knows them. Beyond the tool: the bar times (ISO, MM/DD/YYYY or
// DD.MM.YYYY, in UTC) put the rows in time order, open, high and low make
// candles, and a volume column is kept. Errors name the line and column.

export class FileError extends Error {
  constructor(message, extra = {}) {
    super(message);
    this.name = 'FileError';
    Object.assign(this, extra);
  }
}

const CELL_GAP = 0, CELL_NUMBER = 1, CELL_TEXT = 2, CELL_RANGE = 3;
const GAPS = new Set(['', '-', 'na', 'n/a', '#n/a', 'null', 'nan', '-nan', '+nan']);
const NUMBER_POINT = /^[+-]?(\d{1,3}(?:,\d{3})+|\d*)(?:\.(\d*))?([eE][+-]?\d+)?$/;
const NUMBER_COMMA = /^[+-]?(\d{1,3}(?:\.\d{3})+|\d*)(?:,(\d*))?([eE][+-]?\d+)?$/;
const SPECIAL = /^[+-]?(?:inf|infinity)$/i;

// What a cell is (a gap, a number, text, a number beyond the float range),
// its value left in cellValue.
let cellValue = 0;
function readCell(cell, decimalComma) {
  let t = cell;
  const c0 = t.charCodeAt(0), cl = t.charCodeAt(t.length - 1);
  if (c0 === 32 || c0 === 9 || cl === 32 || cl === 9) t = t.trim();
  if (t.length <= 4 && GAPS.has(t.toLowerCase())) return CELL_GAP;
  const m = (decimalComma ? NUMBER_COMMA : NUMBER_POINT).exec(t);
  if (!m || (m[1] === '' && !m[2])) {
    if (!SPECIAL.test(t)) return CELL_TEXT;
    cellValue = t[0] === '-' ? -Infinity : Infinity;
    return CELL_NUMBER;
  }
  let plain = t;
  if (decimalComma) plain = t.replaceAll('.', '').replace(',', '.');
  else if (m[1].includes(',')) plain = t.replaceAll(',', '');
  if (plain[0] === '+') plain = plain.slice(1);
  const v = parseFloat32(plain);
  if (!Number.isFinite(v)) return CELL_RANGE;
  cellValue = v;
  return CELL_NUMBER;
}

const POW10 = Array.from({ length: 16 }, (_, k) => 10 ** k);

// A cell of line between a and b: the plain forms (-123.45, at most 15
// digits) read straight from the characters, the rest by readCell. A plain
// decimal's double is m / 10^k, both exact, so correctly rounded as
// Number() would give it; the float from it then as parseFloat32 does.
function readAt(line, a, b, decimal) {
  let i = a, negative = false, m = 0, digits = 0, k = 0, point = false;
  if (line.charCodeAt(i) === 45) { negative = true; ++i; }
  for (; i < b; ++i) {
    const c = line.charCodeAt(i);
    if (c >= 48 && c <= 57) {
      m = m * 10 + (c - 48);
      ++digits;
      if (point) ++k;
    } else if (c === decimal && !point) {
      point = true;
    } else {
      digits = 99;
      break;
    }
  }
  if (digits === 0 || digits > 15) return readCell(line.slice(a, b), decimal === 44);
  const d = k === 0 ? m : m / POW10[k];
  const v = negative ? -d : d;
  const f = Math.fround(v);
  if (f !== v) {
    f64[0] = v;
    if ((u64[LOW] & 0x0fffffff) === 0) return readCell(line.slice(a, b), decimal === 44);
  }
  cellValue = f;
  return CELL_NUMBER;
}

// A whole number of at most 15 digits between a and b, else NaN.
function wholeAt(line, a, b) {
  if (b - a === 0 || b - a > 15) return NaN;
  let m = 0;
  for (let i = a; i < b; ++i) {
    const c = line.charCodeAt(i) - 48;
    if (c < 0 || c > 9) return NaN;
    m = m * 10 + c;
  }
  return m;
}

// The field bounds of a line without quotes into bounds; returns the count.
function scanBounds(line, delimiter, bounds, width) {
  let count = 0, start = 0;
  for (;;) {
    let end = delimiter === '' ? -1 : line.indexOf(delimiter, start);
    if (end < 0) end = line.length;
    if (count < width) {
      bounds[2 * count] = start;
      bounds[2 * count + 1] = end;
    }
    ++count;
    if (end === line.length) return count;
    start = end + 1;
  }
}

const delimiterName = (d) => (d === '\t' ? 'tab' : `'${d}'`);

function countUnquoted(line, c) {
  let n = 0, quoted = false;
  for (let i = 0; i < line.length; ++i) {
    const x = line[i];
    if (x === '"') quoted = !quoted;
    else if (x === c && !quoted) ++n;
  }
  return n;
}

const blank = (c, delimiter) => c === ' ' || (c === '\t' && delimiter !== '\t');

// Fields of a line, trimmed; a quoted field may hold the delimiter, "" is
// a quote. delimiter '' (a one-column file) never splits.
function splitFields(line, delimiter, lineNumber) {
  if (!line.includes('"')) return (delimiter === '' ? [line] : line.split(delimiter)).map((f) => f.trim());
  const fields = [];
  let i = 0;
  const fail = (what) => new FileError(`line ${lineNumber}: column ${fields.length + 1}: ${what}`, { kind: 'quote', line: lineNumber });
  for (;;) {
    let field = '';
    while (i < line.length && blank(line[i], delimiter)) ++i;
    if (line[i] === '"') {
      for (++i; ; ++i) {
        if (i >= line.length) throw fail('quoted field without its closing quote');
        if (line[i] !== '"') field += line[i];
        else if (line[i + 1] === '"') { field += '"'; ++i; } else { ++i; break; }
      }
      while (i < line.length && blank(line[i], delimiter)) ++i;
      if (i < line.length && line[i] !== delimiter) throw fail('text after the closing quote');
    } else {
      let end = delimiter === '' ? -1 : line.indexOf(delimiter, i);
      if (end < 0) end = line.length;
      field = line.slice(i, end).trim();
      i = end;
    }
    fields.push(field);
    if (i >= line.length) return fields;
    ++i;
  }
}

function isBlank(line, delimiter) {
  for (let i = 0; i < line.length; ++i) if (!blank(line[i], delimiter)) return false;
  return true;
}

// The lines of a text without their line ends, found once and cut out as
// they are asked for. The first line end decides: a CR alone means CR line
// ends; otherwise LF, with a CR before it dropped.
class Lines {
  constructor(text) {
    const cr = text.indexOf('\r'), lf = text.indexOf('\n');
    this.crOnly = cr >= 0 && (lf < 0 || cr < lf) && text[cr + 1] !== '\n';
    const end = this.crOnly ? '\r' : '\n';
    let starts = new Int32Array(Math.max(16, (text.length >> 5) + 2)), n = 0, at = 0;
    while (at < text.length) {
      if (n + 2 > starts.length) {
        const grown = new Int32Array(starts.length * 2);
        grown.set(starts);
        starts = grown;
      }
      starts[n++] = at;
      const e = text.indexOf(end, at);
      at = e < 0 ? text.length + 1 : e + 1;
    }
    starts[n] = at;
    this.text = text;
    this.starts = starts;
    this.length = n;
  }

  at(i) {
    const a = this.starts[i];
    let b = this.starts[i + 1] - 1;
    if (!this.crOnly && b > a && this.text.charCodeAt(b - 1) === 13) --b;
    return this.text.slice(a, b);
  }
}

// A cell as messages show it: at most 40 characters, escaped.
export function quoteCell(cell) {
  const cut = [...cell];
  let out = '';
  for (const ch of cut.slice(0, 40)) {
    const c = ch.codePointAt(0);
    if (ch === '"' || ch === '\\') out += `\\${ch}`;
    else if (c < 32 || c === 127 || ch === '\uFFFD') out += `\\x${(ch === '\uFFFD' ? 0xff : c).toString(16).padStart(2, '0')}`;
    else out += ch;
  }
  return `"${out}${cut.length > 40 ? '...' : ''}"`;
}

// Dates. All in UTC; an offset is applied.
const DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
const leap = (y) => (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;
const validDay = (y, m, d) => m >= 1 && m <= 12 && d >= 1 && d <= (m === 2 && leap(y) ? 29 : DAYS[m - 1]);

function digits(s, at, n) {
  let v = 0;
  for (let i = at; i < at + n; ++i) {
    const c = s.charCodeAt(i) - 48;
    if (c < 0 || c > 9) return -1;
    v = v * 10 + c;
  }
  return v;
}

// Milliseconds of a UTC date and time, by days from the civil calendar.
function utc(y, m, d, h = 0, mi = 0, sec = 0) {
  const yy = m <= 2 ? y - 1 : y;
  const era = Math.floor(yy / 400), yoe = yy - era * 400;
  const doy = Math.floor((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1;
  const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
  const days = era * 146097 + doe - 719468;
  return ((days * 24 + h) * 60 + mi) * 60000 + sec * 1000;
}

// YYYY-MM-DD or YYYY-MM-DD HH:MM[:SS] (T or a space) between a and b,
// without a regular expression; NaN for anything else.
function quickIso(s, a = 0, b = s.length) {
  const n = b - a;
  if (n < 10 || s.charCodeAt(a + 4) !== 45 || s.charCodeAt(a + 7) !== 45) return NaN;
  const y = digits(s, a, 4), m = digits(s, a + 5, 2), d = digits(s, a + 8, 2);
  if (y < 0 || !validDay(y, m, d)) return NaN;
  if (n === 10) return utc(y, m, d);
  const sep = s.charCodeAt(a + 10);
  if ((sep !== 32 && sep !== 84) || n < 16 || s.charCodeAt(a + 13) !== 58) return NaN;
  const h = digits(s, a + 11, 2), mi = digits(s, a + 14, 2);
  let sec = 0, end = 16;
  if (n >= 19 && s.charCodeAt(a + 16) === 58) {
    sec = digits(s, a + 17, 2);
    end = 19;
  }
  if (end !== n || h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59) return NaN;
  return utc(y, m, d, h, mi, sec);
}

const FORMS = {
  iso: /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?(Z|[+-]\d{2}(?::?\d{2})?)?)?$/,
  us: /^(\d{1,2})\/(\d{1,2})\/(\d{4})(?: (\d{1,2}):(\d{2})(?::(\d{2}))?(?: ([AaPp][Mm]))?)?$/,
  eu: /^(\d{1,2})\.(\d{1,2})\.(\d{4})(?: (\d{1,2}):(\d{2})(?::(\d{2}))?)?$/,
  compact: /^(\d{4})(\d{2})(\d{2})$/,
};
const DATE_SHAPE = /^(?:\d{4}-\d{1,2}-\d{1,2}|\d{1,2}[/.-]\d{1,2}[/.-]\d{2,4})(?:$|[T ])/;
const PLAIN_NUMBER = /^[+-]?\d+(?:\.\d*)?$/;

// Why a date cell cannot be read either way, or ''.
function ambiguity(t) {
  let m = /^(\d{1,2})\/(\d{1,2})\/(\d+)/.exec(t);
  if (m && m[3].length === 4 && Number(m[1]) > 12) return 'a day-first date (DD/MM/YYYY cannot be told from MM/DD/YYYY)';
  m = /^\d{1,2}[/.-]\d{1,2}[/.-](\d+)/.exec(t);
  if (m && m[1].length === 2) return 'a two-digit year';
  if (/^\d{1,2}-\d{1,2}-\d{4}/.test(t)) return 'a date with the year last after dashes (day and month cannot be told apart)';
  return '';
}

function formOf(t, compact) {
  for (const name of ['iso', 'us', 'eu']) if (FORMS[name].test(t)) return name;
  if (compact && FORMS.compact.test(t)) return 'compact';
  return null;
}

// The time of a date cell in form; { ms, intraday } or { error }.
function parseDate(t, form) {
  const m = FORMS[form].exec(t);
  if (!m) return null;
  let y, mo, d, h = 0, mi = 0, sec = 0, ms = 0, offset = 0, intraday = false;
  if (form === 'iso' || form === 'compact') [y, mo, d] = [m[1], m[2], m[3]].map(Number);
  else if (form === 'us') [mo, d, y] = [m[1], m[2], m[3]].map(Number);
  else [d, mo, y] = [m[1], m[2], m[3]].map(Number);
  if (m[4] !== undefined && form !== 'compact') {
    intraday = true;
    h = Number(m[4]);
    mi = Number(m[5]);
    sec = m[6] === undefined ? 0 : Number(m[6]);
    if (form === 'iso' && m[7] !== undefined) {
      if (m[7].length > 3) return { error: 'has a fraction of a second finer than a millisecond' };
      ms = Number(m[7].padEnd(3, '0'));
    }
    if (form === 'iso' && m[8] !== undefined && m[8] !== 'Z') {
      const z = m[8].replace(':', '');
      offset = (z[0] === '-' ? -1 : 1) * (Number(z.slice(1, 3)) * 60 + Number(z.slice(3, 5) || 0)) * 60000;
    }
    if (form === 'us' && m[7] !== undefined) {
      if (h < 1 || h > 12) return { error: 'is not a date' };
      h = (h % 12) + (m[7].toLowerCase() === 'pm' ? 12 : 0);
    }
  }
  if (!validDay(y, mo, d) || h > 23 || mi > 59 || sec > 59) return { error: 'is not a date' };
  return { ms: utc(y, mo, d, h, mi, sec) + ms - offset, intraday };
}

// Header names as compared: trimmed, in any case, one pair of <> removed.
const norm = (name) => {
  const t = name.trim().toLowerCase();
  return t.length >= 2 && t[0] === '<' && t[t.length - 1] === '>' ? t.slice(1, -1).trim() : t;
};
const DATE_NAMES = ['date', 'time', 'datetime', 'timestamp', 'datum'];
const TICKER_NAMES = ['ticker', 'symbol', 'ric', 'isin', 'instrument'];

function kindOf(cell, comma) {
  const k = readCell(cell, false);
  if (k === CELL_GAP) return 'gap';
  if (DATE_SHAPE.test(cell)) return 'date';
  if (k === CELL_NUMBER || k === CELL_RANGE) return 'number';
  if (!comma) {
    const c = readCell(cell, true);
    if (c === CELL_NUMBER || c === CELL_RANGE) return 'number';
  }
  return 'text';
}

function checkBytes(bytes) {
  const b0 = bytes[0], b1 = bytes[1];
  const refuse = (kind, what, line) => new FileError(what, { kind, line });
  if ((b0 === 0xff && b1 === 0xfe) || (b0 === 0xfe && b1 === 0xff)) return refuse('utf16', 'the file is UTF-16 text: save it as UTF-8');
  if (b0 === 0x1f && b1 === 0x8b) return refuse('gzip', 'the file is gzip-compressed: decompress it first');
  if (b0 === 0x50 && b1 === 0x4b && bytes[2] === 3 && bytes[3] === 4) return refuse('zip', 'the file is a zip archive (a workbook?): export it as CSV');
  // NULs in every second place of the first line: UTF-16 without its mark.
  let end = bytes.indexOf(10);
  if (end < 0 || end > 4096) end = Math.min(bytes.length, 4096);
  let even = 0, odd = 0;
  for (let i = 0; i < end; ++i) if (bytes[i] === 0) (i % 2 ? ++odd : ++even);
  if (end >= 4 && (even + odd) * 2 >= end - 1 && (even === 0 || odd === 0)) return refuse('utf16', 'the file is UTF-16 text: save it as UTF-8');
  return null;
}

/**
 * Reads a price file by the rules of tests/data/csv/README.md. input: the
 * file's bytes (Uint8Array or ArrayBuffer) or its text. options: column (a
 * name or 1-based index), header (true or false), decimalComma (true),
 * date ('none', a name or a 1-based index). Returns { names, header,
 * delimiter, decimalComma, column, columnName, rows, values (NaN on gap
 * rows), gapRows, firstGapLine, times (ms, or null), intraday, reversed,
 * warning, open, high, low, close, volume, numericColumns }. A file it
 * refuses is a FileError with kind and line.
 */
export function readPrices(input, options = {}) {
  let text = input;
  if (typeof input !== 'string') {
    const bytes = input instanceof Uint8Array ? input : new Uint8Array(input);
    const refused = checkBytes(bytes);
    if (refused) throw refused;
    text = new TextDecoder('utf-8').decode(bytes);
  } else if (text.charCodeAt(0) === 0xfeff) {
    text = text.slice(1);
  }
  const lines = new Lines(text);

  let first = 0;
  while (first < lines.length && (lines.at(first).trim() === '' || lines.at(first)[0] === '#')) ++first;
  if (first >= lines.length) throw new FileError(`no input: ${lines.length === 0 ? 'the file is empty' : 'only blank and comment lines'}`, { kind: 'empty' });
  const firstLine = lines.at(first), firstNumber = first + 1;

  // Not text: a control byte before the first row or in it.
  const control = (line) => /[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]/.test(line);
  for (let i = 0; i < Math.min(lines.length, first + 2); ++i) {
    if (control(lines.at(i))) throw new FileError(`line ${i + 1}: not text: it holds control bytes (a binary file?)`, { kind: 'binary', line: i + 1 });
  }

  // The delimiter: the most frequent outside quotes; ties to tab, ';', '|', ','.
  let delimiter = '', most = 0;
  for (const c of ['\t', ';', '|', ',']) {
    const n = countUnquoted(firstLine, c);
    if (n > most) [delimiter, most] = [c, n];
  }
  const comma = delimiter === ',';
  const firstFields = splitFields(firstLine, delimiter, firstNumber);
  const width = firstFields.length;
  let last = lines.length;
  while (last > first && isBlank(lines.at(last - 1), delimiter)) --last;
  const fieldsOf = (i) => {
    const line = lines.at(i);
    const fields = isBlank(line, delimiter) ? [''] : splitFields(line, delimiter, i + 1);
    if (fields.length !== width) {
      throw new FileError(`line ${i + 1}: ${fields.length} ${fields.length === 1 ? 'field' : 'fields'} where the ` +
        `${header ? 'header' : 'first line'} has ${width} (fields split at ${delimiterName(delimiter || ',')})`, { kind: 'ragged', line: i + 1 });
    }
    return fields;
  };

  // Header or not: a text field over a field that is not text.
  let header = options.header;
  if (header === undefined) {
    header = false;
    const texts = firstFields.map((f, c) => (kindOf(f, comma) === 'text' ? c : -1)).filter((c) => c >= 0);
    const open = new Set(texts);
    for (let i = first + 1; i < last && open.size > 0 && !header; ++i) {
      let fields;
      try {
        fields = isBlank(lines.at(i), delimiter) ? [''] : splitFields(lines.at(i), delimiter, i + 1);
      } catch {
        break;
      }
      if (fields.length !== width) break;
      for (const c of [...open]) {
        const k = kindOf(fields[c], comma);
        if (k === 'gap') continue;
        open.delete(c);
        if (k !== 'text') header = true;
      }
    }
    if (open.size > 0) header = true; // nothing under a text field
  }
  const names = header ? firstFields : firstFields.map((_, c) => (width === 1 ? 'value' : `column${c + 1}`));
  const keys = names.map(norm);
  const rowStart = header ? first + 1 : first;
  if (rowStart >= last) throw new FileError('no rows: the file has a header and nothing under it', { kind: 'empty' });
  const describe = (c) => `column ${c + 1}${header ? ` ("${names[c]}")` : ''}`;

  // The first field after the header that is not a gap, in each column.
  const firstCell = names.map(() => null), firstLineOf = names.map(() => 0);
  for (let i = rowStart, open = width; i < last && open > 0; ++i) {
    const fields = fieldsOf(i);
    for (let c = 0; c < width; ++c) {
      if (firstCell[c] !== null || readCell(fields[c], false) === CELL_GAP) continue;
      firstCell[c] = fields[c];
      firstLineOf[c] = i + 1;
      --open;
    }
  }
  const pick = (wanted, what) => {
    const w = String(wanted).trim();
    if (/^\d+$/.test(w)) {
      const c = Number(w) - 1;
      if (c < 0 || c >= width) throw new FileError(`line ${firstNumber}: no column ${w}: the file has ${width}`, { kind: 'column', line: firstNumber });
      return c;
    }
    let c = names.indexOf(w);
    if (c < 0) {
      const loose = keys.flatMap((k, i) => (k === norm(w) ? [i] : []));
      if (loose.length !== 1) {
        throw new FileError(`line ${firstNumber}: ${loose.length ? 'several columns' : 'no column'} named "${w}" for the ${what}`, { kind: 'column', line: firstNumber });
      }
      c = loose[0];
    }
    return c;
  };

  // The date column, named or shaped as dates.
  let dateColumn = -1, dateGiven = false;
  if (options.date !== undefined && options.date !== '') {
    if (String(options.date) !== 'none') {
      dateColumn = pick(options.date, 'dates');
      dateGiven = true;
    }
  } else {
    dateColumn = keys.findIndex((k) => DATE_NAMES.includes(k));
    if (dateColumn < 0) dateColumn = firstCell.findIndex((f) => f !== null && DATE_SHAPE.test(f));
  }
  const dateNamed = dateColumn >= 0 && (dateGiven || DATE_NAMES.includes(keys[dateColumn]));

  // The price column.
  const numeric = (c) => firstCell[c] !== null && kindOf(firstCell[c], comma) === 'number' && !DATE_SHAPE.test(firstCell[c]);
  const numericColumns = names.map((_, c) => c).filter((c) => c !== dateColumn && numeric(c));
  let column;
  if (options.column !== undefined && options.column !== '') {
    column = pick(options.column, 'prices');
  } else {
    column = keys.findIndex((k, c) => k === 'close' && c !== dateColumn);
    if (column < 0) column = keys.findIndex((k, c) => ['adj close', 'adjclose', 'adj_close'].includes(k) && c !== dateColumn);
    if (column < 0 && width === 1) column = 0;
    if (column < 0) {
      if (numericColumns.length === 1) column = numericColumns[0];
      else if (numericColumns.length === 0) {
        throw new FileError(`line ${firstNumber}: no column of numbers to compute on`, { kind: 'column', line: firstNumber, names, numericColumns });
      } else {
        throw new FileError(`line ${firstNumber}: several columns hold numbers (${numericColumns.map((c) => `"${names[c]}"`).join(', ')}) ` +
          'and none is named close or adj close: pick the column', { kind: 'column', line: firstNumber, names, numericColumns });
      }
    }
  }
  if (dateColumn === column) dateColumn = -1;

  // Dates: a column of plain numbers is not one, unless YYYYMMDD in a named column.
  let form = null;
  if (dateColumn >= 0 && firstCell[dateColumn] !== null) {
    const t = firstCell[dateColumn];
    if (PLAIN_NUMBER.test(t) && !(dateNamed && FORMS.compact.test(t))) {
      throw new FileError(`line ${firstLineOf[dateColumn]}: ${describe(dateColumn)}: ${quoteCell(t)} is a plain number, not a date ` +
        '(Unix seconds or years are not read as dates): remove the column, or name it otherwise', { kind: 'numeric-date', line: firstLineOf[dateColumn] });
    }
  }

  // The decimal mark of the prices, from the first price.
  let decimalComma = Boolean(options.decimalComma);
  if (!decimalComma && !comma && firstCell[column] !== null) {
    const t = firstCell[column];
    decimalComma = t.includes(',') && t.lastIndexOf(',') > t.lastIndexOf('.');
  }
  const decimal = decimalComma ? 44 : 46;

  // Beyond the rules: open, high, low for candles, and the volume.
  const find = (...wanted) => keys.findIndex((k, c) => wanted.includes(k) && c !== column && c !== dateColumn);
  const o = find('open'), h = find('high'), l = find('low'), v = find('volume', 'vol');
  const candles = o >= 0 && h >= 0 && l >= 0 && keys[column] === 'close'; // not with an adjusted close
  const tickerColumn = keys.findIndex((k) => TICKER_NAMES.includes(k));

  const capacity = last - rowStart;
  const values = new Float32Array(capacity), lineOf = new Int32Array(capacity);
  const open = candles ? new Float32Array(capacity) : null, high = candles ? new Float32Array(capacity) : null;
  const low = candles ? new Float32Array(capacity) : null, volume = v >= 0 ? new Float64Array(capacity) : null;
  const times = dateColumn >= 0 ? new Float64Array(capacity) : null;
  let n = 0, gapRows = 0, firstGapLine = 0, intraday = false, formLine = 0, ticker = null, tickerChanged = false;
  const bounds = new Int32Array(2 * width);
  const other = (cell) => (readCell(cell, decimalComma) === CELL_NUMBER ? cellValue : NaN);
  const dateError = (i, t, why, kind = 'date') => new FileError(`line ${i + 1}: ${describe(dateColumn)}: ${quoteCell(t)} ${why}`, { kind, line: i + 1 });

  // Blank lines inside are rows of one empty field; at the end, dropped.
  for (let i = rowStart; i < last; ++i) {
    const line = lines.at(i);
    const c0 = line.charCodeAt(0), cl = line.charCodeAt(line.length - 1);
    let fields = null;
    if (line.length === 0 || c0 === 32 || c0 === 9 || cl === 32 || cl === 9 || line.includes('"') ||
        scanBounds(line, delimiter, bounds, width) !== width) {
      fields = fieldsOf(i);
    }
    const k = fields ? readCell(fields[column], decimalComma) : readAt(line, bounds[2 * column], bounds[2 * column + 1], decimal);
    if (k === CELL_NUMBER) {
      values[n] = cellValue;
    } else if (k === CELL_GAP) {
      values[n] = NaN;
      if (gapRows++ === 0) firstGapLine = i + 1;
    } else {
      const t = (fields ?? fieldsOf(i))[column];
      let hint = '';
      if (k === CELL_TEXT && !decimalComma && !comma) {
        const c = readCell(t, true);
        if (c === CELL_NUMBER) hint = ' (the first price has a decimal point, so a comma is not read as one)';
      }
      throw new FileError(`line ${i + 1}: ${describe(column)}: ${quoteCell(t)} ${k === CELL_RANGE ? 'is beyond the float range' : 'is not a number'}${hint}`,
        { kind: 'number', line: i + 1 });
    }
    if (candles) {
      open[n] = fields ? other(fields[o]) : readAt(line, bounds[2 * o], bounds[2 * o + 1], decimal) === CELL_NUMBER ? cellValue : NaN;
      high[n] = fields ? other(fields[h]) : readAt(line, bounds[2 * h], bounds[2 * h + 1], decimal) === CELL_NUMBER ? cellValue : NaN;
      low[n] = fields ? other(fields[l]) : readAt(line, bounds[2 * l], bounds[2 * l + 1], decimal) === CELL_NUMBER ? cellValue : NaN;
    }
    if (volume) {
      // A double, not a float: volumes need more than 24 bits.
      let x = fields ? NaN : wholeAt(line, bounds[2 * v], bounds[2 * v + 1]);
      if (x !== x) {
        const t = fields ? fields[v] : line.slice(bounds[2 * v], bounds[2 * v + 1]).trim();
        x = readCell(t, decimalComma) === CELL_NUMBER ? Number(decimalComma ? t.replaceAll('.', '').replace(',', '.') : t.replaceAll(',', '')) : NaN;
      }
      volume[n] = x;
    }
    if (tickerColumn >= 0 && !tickerChanged) {
      const t = (fields ?? fieldsOf(i))[tickerColumn];
      if (ticker === null) ticker = t;
      else if (t !== ticker) tickerChanged = true;
    }
    if (times) {
      let ms = NaN;
      if (form === 'iso' || form === null) {
        ms = fields ? quickIso(fields[dateColumn]) : quickIso(line, bounds[2 * dateColumn], bounds[2 * dateColumn + 1]);
      }
      if (ms === ms) {
        if (form === null) { form = 'iso'; formLine = i + 1; }
        if (!intraday && (fields ? fields[dateColumn].length : bounds[2 * dateColumn + 1] - bounds[2 * dateColumn]) > 10) intraday = true;
      } else {
        const t = (fields ?? fieldsOf(i))[dateColumn];
        if (t === '') throw dateError(i, t, 'is an empty date cell');
        const why = ambiguity(t);
        if (why) throw dateError(i, t, `is not read: ${why}`, 'ambiguous-date');
        const found = formOf(t, dateNamed);
        if (form === null) {
          if (!found) throw dateError(i, t, 'is not a date');
          form = found;
          formLine = i + 1;
        } else if (found !== form) {
          throw dateError(i, t, found ? `is not in the form of line ${formLine}` : 'is not a date');
        }
        const r = parseDate(t, form);
        if (r.error) throw dateError(i, t, r.error);
        ms = r.ms;
        if (r.intraday) intraday = true;
      }
      times[n] = ms;
    }
    lineOf[n++] = i + 1;
  }

  const several = tickerChanged ? ` (column "${names[tickerColumn]}" changes: the file holds several series; split it by ${keys[tickerColumn]})` : '';
  // Rows in time order: rising as they are, falling turned round, else refused.
  let reversed = false;
  if (times && n > 1) {
    reversed = times[1] < times[0];
    const cell = (r) => quoteCell(fieldsOf(lineOf[r] - 1)[dateColumn]);
    for (let r = 1; r < n; ++r) {
      const a = times[r - 1], b = times[r];
      if (a === b) {
        throw new FileError(`line ${lineOf[r]}: ${cell(r)} again (as at line ${lineOf[r - 1]}): the rows are not in time order${several}`, { kind: 'order', line: lineOf[r] });
      }
      if ((b < a) !== reversed) {
        throw new FileError(`line ${lineOf[r]}: ${cell(r)} after ${cell(r - 1)} at line ${lineOf[r - 1]}: the dates neither rise nor fall${several}`, { kind: 'order', line: lineOf[r] });
      }
    }
  }

  const result = {
    names, header, delimiter, decimalComma, column, columnName: names[column], rows: n, values, gapRows,
    firstGapLine, times, intraday, reversed, numericColumns, lines: lineOf, dateColumn,
    warning: tickerChanged ? { kind: 'tickers', message: `column "${names[tickerColumn]}" changes: the file may hold several series, read here as one` } : null,
    open, high, low, close: candles ? values : null, volume,
  };
  if (reversed) {
    for (const key of ['values', 'times', 'open', 'high', 'low', 'volume', 'lines']) if (result[key]) result[key].reverse();
    if (candles) result.close = result.values;
    result.firstGapLine = gapRows ? result.lines[result.values.findIndex((x) => x !== x)] : 0;
  }
  return result;
}

// FNV-1a over the little-endian bytes of each value, every NaN as
// 0x7FC00000: the native tests' digest of a result.
export function digest(values) {
  const prime = 0x100000001b3n, mask = 0xffffffffffffffffn;
  let h = 0xcbf29ce484222325n;
  const view = new Float32Array(1), bits = new Uint32Array(view.buffer);
  for (let j = 0; j < values.length; ++j) {
    view[0] = values[j];
    const b = Number.isNaN(values[j]) ? 0x7fc00000 : bits[0];
    for (let byte = 0; byte < 4; ++byte) {
      h ^= BigInt((b >>> (8 * byte)) & 0xff);
      h = (h * prime) & mask;
    }
  }
  return h;
}
