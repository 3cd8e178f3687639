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

const NUMBER = /^-?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;
const SPECIAL = /^-?(?:inf|infinity)$/i;
const CELL_GAP = 0, CELL_NUMBER = 1, CELL_TEXT = 2, CELL_RANGE = 3;

// What a cell is, and its value in cellValue.
let cellValue = 0;
function readCell(cell, decimalComma) {
  let t = cell;
  const c0 = t.charCodeAt(0), cl = t.charCodeAt(t.length - 1);
  if (c0 === 32 || c0 === 9 || cl === 32 || cl === 9) t = t.trim();
  if (t.length === 0) return CELL_GAP;
  const c = t.charCodeAt(0);
  if (c === 45 && t.length === 1) return CELL_GAP; // '-'
  if ((c === 110 || c === 78 || c === 45 || c === 43) && t.length <= 4) {
    const lower = t.toLowerCase();
    if (lower === 'null' || lower === 'nan' || lower === '-nan' || lower === '+nan') return CELL_GAP;
  }
  if (c === 43) { // '+'
    t = t.slice(1);
    if (t === '' || t[0] === '-' || t[0] === '+') return CELL_TEXT;
  }
  if (decimalComma) {
    if (t.includes('.')) return CELL_TEXT;
    t = t.replace(',', '.');
  }
  if (!NUMBER.test(t)) {
    if (!SPECIAL.test(t)) return CELL_TEXT;
    cellValue = t[0] === '-' ? -Infinity : Infinity;
    return CELL_NUMBER;
  }
  const v = parseFloat32(t);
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
    let end = line.indexOf(delimiter, start);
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

// Fields of a line; a quoted field may hold the delimiter, "" is a quote.
function splitFields(line, delimiter, lineNumber) {
  if (!line.includes('"')) return line.split(delimiter);
  const fields = [];
  let i = 0;
  for (;;) {
    let field = '';
    const start = i;
    while (i < line.length && (line[i] === ' ' || (line[i] === '\t' && delimiter !== '\t'))) ++i;
    if (line[i] === '"') {
      for (++i; ; ++i) {
        if (i >= line.length) throw new FileError(`line ${lineNumber}: column ${fields.length + 1}: quoted field without its closing quote`);
        if (line[i] !== '"') field += line[i];
        else if (line[i + 1] === '"') { field += '"'; ++i; } else { ++i; break; }
      }
      while (i < line.length && (line[i] === ' ' || (line[i] === '\t' && delimiter !== '\t'))) ++i;
      if (i < line.length && line[i] !== delimiter) throw new FileError(`line ${lineNumber}: column ${fields.length + 1}: text after the closing quote`);
    } else {
      let end = line.indexOf(delimiter, start);
      if (end < 0) end = line.length;
      field = line.slice(start, end);
      i = end;
    }
    fields.push(field);
    if (i >= line.length) return fields;
    ++i;
  }
}

function isBlank(line, delimiter) {
  for (let i = 0; i < line.length; ++i) {
    const c = line[i];
    if (c !== ' ' && !(c === '\t' && delimiter !== '\t')) return false;
  }
  return true;
}

// The lines of a text without their line ends (LF or CR LF) and without a
// byte order mark, found once and cut out as they are asked for.
class Lines {
  constructor(text) {
    let starts = new Int32Array(Math.max(16, (text.length >> 5) + 2)), n = 0, at = text.charCodeAt(0) === 0xfeff ? 1 : 0;
    while (at < text.length) {
      if (n + 2 > starts.length) {
        const grown = new Int32Array(starts.length * 2);
        grown.set(starts);
        starts = grown;
      }
      starts[n++] = at;
      const end = text.indexOf('\n', at);
      at = end < 0 ? text.length + 1 : end + 1;
    }
    starts[n] = at;
    this.text = text;
    this.starts = starts;
    this.length = n;
  }

  at(i) {
    const a = this.starts[i];
    let b = this.starts[i + 1] - 1;
    if (b > a && this.text.charCodeAt(b - 1) === 13) --b;
    return this.text.slice(a, b);
  }
}

// Bar times, milliseconds since 1970 in UTC. The first cell fixes the form.
const DATE_FORMS = [
  { name: 'YYYY-MM-DD', re: /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?)?\s*(Z|[+-]\d{2}:?\d{2})?$/, order: [1, 2, 3] },
  { name: 'YYYY/MM/DD', re: /^(\d{4})\/(\d{2})\/(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?)?()$/, order: [1, 2, 3] },
  { name: 'MM/DD/YYYY', re: /^(\d{1,2})\/(\d{1,2})\/(\d{4})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?)?()$/, order: [3, 1, 2] },
  { name: 'DD.MM.YYYY', re: /^(\d{1,2})\.(\d{1,2})\.(\d{4})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?)?()$/, order: [3, 2, 1] },
];
// Forms that could be read two ways, or with a two-digit year: refused.
const AMBIGUOUS = /^(\d{1,2})[/.-](\d{1,2})[/.-](\d{2}|\d{4})(?:$|[ T])/;

const DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
const leap = (y) => (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;
const validDay = (y, m, d) => d >= 1 && d <= (m === 2 && leap(y) ? 29 : DAYS[m - 1]);

// YYYY-MM-DD, optionally with ' HH:MM' or 'THH:MM:SS' and 'Z': the common
// forms read without a regular expression. NaN for anything else.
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

// s from a to b (the whole string by default).
function quickIso(s, a = 0, b = s.length) {
  const n = b - a;
  if (n < 10 || s.charCodeAt(a + 4) !== 45 || s.charCodeAt(a + 7) !== 45) return NaN;
  const y = digits(s, a, 4), m = digits(s, a + 5, 2), d = digits(s, a + 8, 2);
  if (y < 0 || m < 1 || m > 12 || d < 0 || !validDay(y, m, d)) return NaN;
  if (n === 10) return utc(y, m, d);
  const sep = s.charCodeAt(a + 10);
  if ((sep !== 32 && sep !== 84) || n < 16 || s.charCodeAt(a + 13) !== 58) return NaN;
  const h = digits(s, a + 11, 2), mi = digits(s, a + 14, 2);
  let sec = 0, end = 16;
  if (n >= 19 && s.charCodeAt(a + 16) === 58) {
    sec = digits(s, a + 17, 2);
    end = 19;
  }
  if (end < n && !(end === n - 1 && s.charCodeAt(a + end) === 90)) return NaN; // only a final 'Z'
  if (h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59) return NaN;
  return utc(y, m, d, h, mi, sec);
}

function dateForm(text) {
  return DATE_FORMS.find((f) => f.re.test(text.trim()));
}

function parseTime(text, form, lineNumber, columnText) {
  const m = form.re.exec(text.trim());
  const fail = (why) => new FileError(`line ${lineNumber}: ${columnText}: "${text.trim()}" ${why}`);
  if (!m) return { error: fail(`is not a date of the form ${form.name} as the first row's`) };
  const year = Number(m[form.order[0]]), month = Number(m[form.order[1]]), day = Number(m[form.order[2]]);
  const hours = Number(m[4] ?? 0), minutes = Number(m[5] ?? 0), seconds = Number(m[6] ?? 0);
  const fraction = m[7] ? Number(`0.${m[7]}`) : 0;
  if (month < 1 || month > 12) {
    const why = form.name === 'MM/DD/YYYY' && day <= 12
      ? 'has month ' + month + ' as MM/DD/YYYY: DD/MM/YYYY dates cannot be told from MM/DD/YYYY ones and are not read'
      : `has no month ${month}`;
    return { error: fail(why) };
  }
  const ms = Date.UTC(year, month - 1, day, hours, minutes, seconds) + Math.round(fraction * 1000);
  if (!validDay(year, month, day) || hours > 23 || minutes > 59 || seconds > 60) return { error: fail('is not a valid date and time') };
  let offset = 0;
  const zone = m[8];
  if (zone && zone !== 'Z') {
    const digits = zone.replace(':', '');
    offset = (digits[0] === '-' ? -1 : 1) * (Number(digits.slice(1, 3)) * 60 + Number(digits.slice(3, 5))) * 60000;
  }
  return { ms: ms - offset, intraday: m[4] !== undefined };
}

const find = (names, wanted) => names.findIndex((n) => wanted.includes(n.toLowerCase()));

/**
 * Reads a price file. options.column: a header name (any case) or a
 * 1-based index, else the tool's default choice. Returns { names, header,
 * delimiter, decimalComma, column, rows, values (NaN on gap rows), gapRows,
 * firstGapLine, times (ms, or null), intraday, reversed, open, high, low,
 * close, volume, numericColumns }.
 */
export function readPrices(text, options = {}) {
  const probe = text.slice(0, 65536);
  if (probe.includes('\0')) throw new FileError('not a text file: it holds NUL bytes');
  const replaced = probe.split('\uFFFD').length - 1;
  if (replaced > 0 && replaced * 100 > probe.length) throw new FileError('not a UTF-8 text file');

  const lines = new Lines(text);

  let first = 0;
  while (first < lines.length && (lines.at(first).trim() === '' || lines.at(first)[0] === '#')) ++first;
  if (first >= lines.length) throw new FileError(lines.length === 0 ? 'the file is empty' : 'the file has only blank and comment lines');
  const firstLine = lines.at(first), firstNumber = first + 1;

  // The delimiter: the most frequent of the three; a comma tying another
  // is taken for decimal commas.
  const counts = [',', ';', '\t'].map((c) => [c, countUnquoted(firstLine, c)]).sort((a, b) => b[1] - a[1]);
  let delimiter = counts[0][1] > 0 ? counts[0][0] : ',';
  if (counts[0][1] > 0 && counts[0][1] === counts[1][1]) {
    const tied = [counts[0][0], counts[1][0]];
    if (tied.includes(',') && counts[2][1] < counts[0][1]) delimiter = tied.find((c) => c !== ',');
    else throw new FileError(`line ${firstNumber}: the first line has as many ${delimiterName(tied[0])} as ${delimiterName(tied[1])}: the delimiter is unclear`);
  }

  // The rows as fields (blank lines inside are one empty field; at the end, dropped).
  let last = lines.length;
  while (last > first && isBlank(lines.at(last - 1), delimiter)) --last;
  const firstFields = splitFields(firstLine, delimiter, firstNumber);

  // Decimal comma: only with another delimiter, when numbers have commas and none a point.
  let decimalComma = false;
  if (delimiter !== ',') {
    let commas = 0, points = 0;
    for (let i = first; i < Math.min(last, first + 200); ++i) {
      for (const f of splitFields(lines.at(i), delimiter, i + 1)) {
        const t = f.trim();
        if (/^[+-]?\d*,\d+(?:[eE][+-]?\d+)?$/.test(t)) ++commas;
        else if (/^[+-]?\d*\.\d+(?:[eE][+-]?\d+)?$/.test(t)) ++points;
      }
    }
    decimalComma = commas > 0 && points === 0;
  }

  const header = !firstFields.some((f) => readCell(f, decimalComma) === CELL_NUMBER);
  const names = header ? firstFields.map((f) => f.trim())
    : firstFields.map((_, c) => (firstFields.length === 1 ? 'value' : `column${c + 1}`));
  const width = names.length;
  const rowStart = header ? first + 1 : first;
  const describe = (c) => `column ${c + 1}${header ? ` ("${names[c]}")` : ''}`;
  const fieldsOf = (i) => {
    const line = lines.at(i);
    const fields = line.length === 0 || isBlank(line, delimiter) ? [''] : splitFields(line, delimiter, i + 1);
    if (fields.length !== width) {
      throw new FileError(`line ${i + 1}: ${fields.length} ${fields.length === 1 ? 'field' : 'fields'} where the ` +
        `${header ? 'header' : 'first line'} has ${width} (fields split at ${delimiterName(delimiter)})`);
    }
    return fields;
  };

  // The kind of each column from its first cell that is not a gap.
  const kinds = names.map(() => CELL_GAP);
  for (let i = rowStart, open = width; i < last && open > 0; ++i) {
    const fields = fieldsOf(i);
    for (let c = 0; c < width; ++c) {
      if (kinds[c] !== CELL_GAP) continue;
      const k = readCell(fields[c], decimalComma);
      if (k !== CELL_GAP) {
        kinds[c] = k;
        --open;
      }
    }
  }
  const numericColumns = kinds.flatMap((k, c) => (k === CELL_NUMBER ? [c] : []));

  let column;
  if (options.column !== undefined && options.column !== '') {
    const wanted = String(options.column);
    if (/^\d+$/.test(wanted)) {
      column = Number(wanted) - 1;
      if (column < 0 || column >= width) throw new FileError(`no column ${wanted}: the file has ${width} columns`);
    } else {
      column = names.indexOf(wanted);
      if (column < 0) column = find(names, [wanted.toLowerCase()]);
      if (column < 0) throw new FileError(`no column named "${wanted}"`);
    }
  } else {
    column = find(names, ['close']);
    if (column < 0) column = find(names, ['adj close']);
    if (column < 0) column = find(names, ['adjclose']);
    if (column < 0 && width === 1) column = 0;
    if (column < 0) {
      const listed = (header ? 'the header has ' : 'the columns are ') + names.map((n) => `"${n}"`).join(', ');
      if (numericColumns.length === 1) column = numericColumns[0];
      else if (numericColumns.length === 0) throw new FileError(`no column of numbers to compute on; ${listed}`, { names, numericColumns });
      else {
        throw new FileError(`several columns hold numbers (${numericColumns.map((c) => `"${names[c]}"`).join(', ')}) ` +
          'and none is named close or adj close: pick the column', { names, numericColumns });
      }
    }
  }

  // What else is read: open, high, low for candles, the volume, the times
  // (a column named date, time, datetime or timestamp, a date and a time
  // column together, else the first column when it reads as dates).
  const o = find(names, ['open']), h = find(names, ['high']), l = find(names, ['low']);
  const candles = o >= 0 && h >= 0 && l >= 0 && ![o, h, l].includes(column) && kinds[o] === CELL_NUMBER;
  let v = find(names, ['volume', 'vol']);
  if (v === column) v = -1;
  let timeColumns = [];
  const dateCol = find(names, ['date', 'datetime', 'timestamp', 'day']);
  const timeCol = find(names, ['time']);
  if (dateCol >= 0 && timeCol >= 0 && dateCol !== timeCol) timeColumns = [dateCol, timeCol];
  else if (dateCol >= 0) timeColumns = [dateCol];
  else if (timeCol >= 0) timeColumns = [timeCol];
  else if (column !== 0 && kinds[0] !== CELL_NUMBER) timeColumns = [0];
  timeColumns = timeColumns.filter((c) => c !== column);
  const columnText = timeColumns.map(describe).join(' and ');
  const timeText = timeColumns.length === 1 ? (f) => f[timeColumns[0]].trim() : (f) => timeColumns.map((c) => f[c].trim()).join(' ');

  const capacity = last - rowStart;
  const values = new Float32Array(capacity), lineOf = new Int32Array(capacity);
  const open = candles ? new Float32Array(capacity) : null, high = candles ? new Float32Array(capacity) : null;
  const low = candles ? new Float32Array(capacity) : null, volume = v >= 0 ? new Float64Array(capacity) : null;
  let times = timeColumns.length ? new Float64Array(capacity) : null, form = null, intraday = false;
  let n = 0, gapRows = 0, firstGapLine = 0;
  const other = (cell) => (readCell(cell, decimalComma) === CELL_NUMBER ? cellValue : NaN);
  // Lines without quotes are read in place, from the fields' bounds.
  const bounds = new Int32Array(2 * width), decimal = decimalComma ? 44 : 46;
  const single = timeColumns.length === 1 ? timeColumns[0] : -1;
  for (let i = rowStart; i < last; ++i) {
    const line = lines.at(i);
    const c0 = line.charCodeAt(0);
    let fields = null;
    if (line.length === 0 || c0 === 32 || c0 === 9 || line.includes('"') || scanBounds(line, delimiter, bounds, width) !== width) {
      fields = fieldsOf(i);
    }
    const k = fields ? readCell(fields[column], decimalComma) : readAt(line, bounds[2 * column], bounds[2 * column + 1], decimal);
    if (k === CELL_NUMBER) {
      values[n] = cellValue;
    } else if (k === CELL_GAP) {
      values[n] = NaN;
      if (gapRows++ === 0) firstGapLine = i + 1;
    } else {
      const t = (fields ?? fieldsOf(i))[column].trim();
      let hint = '';
      if (/^[+-]?\d{1,3}(?:,\d{3})+(?:\.\d+)?$/.test(t)) hint = ' (thousands separators are not read)';
      else if (!decimalComma && t.includes(',')) hint = " (a decimal comma is read only with ';' or tab between fields)";
      throw new FileError(`line ${i + 1}: ${describe(column)}: "${t}" ${k === CELL_RANGE ? 'is beyond the float range' : 'is not a number'}${hint}`);
    }
    if (candles) {
      open[n] = fields ? other(fields[o]) : readAt(line, bounds[2 * o], bounds[2 * o + 1], decimal) === CELL_NUMBER ? cellValue : NaN;
      high[n] = fields ? other(fields[h]) : readAt(line, bounds[2 * h], bounds[2 * h + 1], decimal) === CELL_NUMBER ? cellValue : NaN;
      low[n] = fields ? other(fields[l]) : readAt(line, bounds[2 * l], bounds[2 * l + 1], decimal) === CELL_NUMBER ? cellValue : NaN;
    }
    if (volume) {
      let x = fields ? NaN : wholeAt(line, bounds[2 * v], bounds[2 * v + 1]);
      if (x !== x) {
        const t = fields ? fields[v] : line.slice(bounds[2 * v], bounds[2 * v + 1]);
        x = t.trim() === '' ? NaN : Number(decimalComma ? t.replace(',', '.') : t);
      }
      volume[n] = x;
    }
    if (times) {
      let ms = NaN;
      if ((form === null || form === DATE_FORMS[0]) && single >= 0) {
        ms = fields ? quickIso(fields[single].trim()) : quickIso(line, bounds[2 * single], bounds[2 * single + 1]);
      }
      if (ms !== ms) {
        const text = timeText(fields ?? fieldsOf(i));
        if (form === null) {
          form = dateForm(text);
          if (!form) {
            if (AMBIGUOUS.test(text)) {
              throw new FileError(`line ${i + 1}: ${columnText}: "${text}" is not read: only YYYY-MM-DD, MM/DD/YYYY and DD.MM.YYYY ` +
                'dates are (other orders and two-digit years cannot be told apart)');
            }
            // A first column of text that is not dates (a ticker) gives no times.
            if (dateCol >= 0 || timeCol >= 0) {
              throw new FileError(`line ${i + 1}: ${columnText}: "${text}" is not a date (YYYY-MM-DD[ HH:MM[:SS]], MM/DD/YYYY or DD.MM.YYYY)`);
            }
            times = null;
          }
        }
        if (times) {
          const t = parseTime(text, form, i + 1, columnText);
          if (t.error) throw t.error;
          ms = t.ms;
          if (t.intraday) intraday = true;
        }
      } else {
        if (form === null) form = DATE_FORMS[0];
        if (!intraday && (fields ? fields[single].trim().length : bounds[2 * single + 1] - bounds[2 * single]) > 10) intraday = true;
      }
      if (times) times[n] = ms;
    }
    lineOf[n++] = i + 1;
  }

  // Rows in time order: oldest first, or newest first and turned round.
  let reversed = false;
  if (times && n > 1) {
    reversed = times[1] < times[0];
    for (let r = 1; r < n; ++r) {
      const a = times[r - 1], b = times[r];
      if (a === b) {
        throw new FileError(`line ${lineOf[r]}: the same time as line ${lineOf[r - 1]} (${timeText(fieldsOf(lineOf[r] - 1))}): ` +
          'the rows are not a series in time order');
      }
      if ((b < a) !== reversed) {
        throw new FileError(`line ${lineOf[r]}: ${timeText(fieldsOf(lineOf[r] - 1))} comes after ${timeText(fieldsOf(lineOf[r - 1] - 1))}, ` +
          `but the file runs ${reversed ? 'newest first' : 'oldest first'} before it: the rows are not in time order`);
      }
    }
  }

  const result = {
    names, header, delimiter, decimalComma, column, columnName: names[column], rows: n, values, gapRows,
    firstGapLine, times, intraday, reversed, numericColumns, lines: lineOf,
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
