// CSV prices as binary32, each number rounded once from its decimal text
// (as the native tool reads them), not through a double first.

const f32 = new Float32Array(1);
const u32 = new Uint32Array(f32.buffer);

// The float32 nearest to the decimal text, ties to even. parseFloat then
// Math.fround is right unless the double lands exactly halfway between two
// floats; that case is settled exactly.
export function parseFloat32(text) {
  const d = Number(text);
  const f = Math.fround(d);
  if (!Number.isFinite(f) || f === d) return f;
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
  let t = cell.trim();
  if (t === '' || t === '-' || t.toLowerCase() === 'null' || t.toLowerCase() === 'nan') return CELL_GAP;
  if (t[0] === '+') {
    t = t.slice(1);
    if (t === '' || t[0] === '-' || t[0] === '+') return CELL_TEXT;
  }
  if (decimalComma) {
    if (t.includes('.')) return CELL_TEXT;
    t = t.replace(',', '.');
  }
  if (SPECIAL.test(t)) {
    cellValue = t[0] === '-' ? -Infinity : Infinity;
    return CELL_NUMBER;
  }
  if (!NUMBER.test(t)) return CELL_TEXT;
  const v = parseFloat32(t);
  if (!Number.isFinite(v)) return CELL_RANGE;
  cellValue = v;
  return CELL_NUMBER;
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

// Bar times, milliseconds since 1970 in UTC. The first cell fixes the form.
const DATE_FORMS = [
  { name: 'YYYY-MM-DD', re: /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?)?\s*(Z|[+-]\d{2}:?\d{2})?$/, order: [1, 2, 3] },
  { name: 'YYYY/MM/DD', re: /^(\d{4})\/(\d{2})\/(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?)?()$/, order: [1, 2, 3] },
  { name: 'MM/DD/YYYY', re: /^(\d{1,2})\/(\d{1,2})\/(\d{4})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?)?()$/, order: [3, 1, 2] },
  { name: 'DD.MM.YYYY', re: /^(\d{1,2})\.(\d{1,2})\.(\d{4})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?)?()$/, order: [3, 2, 1] },
];
// Forms that could be read two ways, or with a two-digit year: refused.
const AMBIGUOUS = /^(\d{1,2})[/.-](\d{1,2})[/.-](\d{2}|\d{4})(?:$|[ T])/;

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
  const d = new Date(ms);
  if (d.getUTCDate() !== day || hours > 23 || minutes > 59 || seconds > 60) return { error: fail('is not a valid date and time') };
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

  const lines = text.split('\n');
  if (lines.length && lines[0].startsWith('\uFEFF')) lines[0] = lines[0].slice(1);
  for (let i = 0; i < lines.length; ++i) if (lines[i].endsWith('\r')) lines[i] = lines[i].slice(0, -1);
  if (lines.length && lines[lines.length - 1] === '') lines.pop();

  let first = 0;
  while (first < lines.length && (lines[first].trim() === '' || lines[first][0] === '#')) ++first;
  if (first >= lines.length) throw new FileError(lines.length === 0 ? 'the file is empty' : 'the file has only blank and comment lines');
  const firstLine = lines[first], firstNumber = first + 1;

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
  while (last > first && isBlank(lines[last - 1], delimiter)) --last;
  const firstFields = splitFields(firstLine, delimiter, firstNumber);

  // Decimal comma: only with another delimiter, when numbers have commas and none a point.
  let decimalComma = false;
  if (delimiter !== ',') {
    let commas = 0, points = 0;
    for (let i = first; i < Math.min(last, first + 200); ++i) {
      for (const f of splitFields(lines[i], delimiter, i + 1)) {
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
  const rows = [], lineOf = [];
  for (let i = rowStart; i < last; ++i) {
    const line = lines[i];
    const fields = isBlank(line, delimiter) ? [''] : splitFields(line, delimiter, i + 1);
    if (fields.length !== width) {
      throw new FileError(`line ${i + 1}: ${fields.length} ${fields.length === 1 ? 'field' : 'fields'} where the ` +
        `${header ? 'header' : 'first line'} has ${width} (fields split at ${delimiterName(delimiter)})`);
    }
    rows.push(fields);
    lineOf.push(i + 1);
  }
  const describe = (c) => `column ${c + 1}${header ? ` ("${names[c]}")` : ''}`;

  // The kind of each column from its first cell that is not a gap.
  const kinds = names.map((_, c) => {
    for (const r of rows) {
      const k = readCell(r[c], decimalComma);
      if (k !== CELL_GAP) return k;
    }
    return CELL_GAP;
  });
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

  // The prices, as the tool reads them.
  const n = rows.length;
  const values = new Float32Array(n);
  let gapRows = 0, firstGapLine = 0;
  for (let r = 0; r < n; ++r) {
    const cell = rows[r][column];
    const k = readCell(cell, decimalComma);
    if (k === CELL_NUMBER) {
      values[r] = cellValue;
    } else if (k === CELL_GAP) {
      values[r] = NaN;
      if (gapRows++ === 0) firstGapLine = lineOf[r];
    } else {
      const t = cell.trim();
      let hint = '';
      if (/^[+-]?\d{1,3}(?:,\d{3})+(?:\.\d+)?$/.test(t)) hint = ' (thousands separators are not read)';
      else if (!decimalComma && t.includes(',')) hint = ' (a decimal comma is read only with \';\' or tab between fields)';
      throw new FileError(`line ${lineOf[r]}: ${describe(column)}: "${t}" ${k === CELL_RANGE ? 'is beyond the float range' : 'is not a number'}${hint}`);
    }
  }

  // Other columns of numbers: open, high, low for candles, and the volume.
  const numbers = (c, Type = Float32Array) => {
    const a = new Type(n);
    for (let r = 0; r < n; ++r) a[r] = readCell(rows[r][c], decimalComma) === CELL_NUMBER ? cellValue : NaN;
    return a;
  };
  const o = find(names, ['open']), h = find(names, ['high']), l = find(names, ['low']);
  const candles = o >= 0 && h >= 0 && l >= 0 && ![o, h, l].includes(column) && kinds[o] === CELL_NUMBER;
  const v = find(names, ['volume', 'vol']);
  const parseVolume = (c) => {
    const a = new Float64Array(n);
    for (let r = 0; r < n; ++r) {
      const t = rows[r][c].trim();
      const x = decimalComma ? Number(t.replace(',', '.')) : Number(t);
      a[r] = t === '' ? NaN : x;
    }
    return a;
  };

  // Times: a column named date, time, datetime or timestamp (a date and a
  // time column together), else the first column when it reads as dates.
  let timeColumns = [];
  const dateCol = find(names, ['date', 'datetime', 'timestamp', 'day']);
  const timeCol = find(names, ['time']);
  if (dateCol >= 0 && timeCol >= 0 && dateCol !== timeCol) timeColumns = [dateCol, timeCol];
  else if (dateCol >= 0) timeColumns = [dateCol];
  else if (timeCol >= 0) timeColumns = [timeCol];
  else if (column !== 0 && n > 0 && kinds[0] !== CELL_NUMBER) timeColumns = [0];
  timeColumns = timeColumns.filter((c) => c !== column);
  let times = null, intraday = false, reversed = false;
  const timeText = (r) => timeColumns.map((c) => rows[r][c].trim()).join(' ');
  if (timeColumns.length > 0 && n > 0) {
    const sample = timeText(0);
    const form = dateForm(sample);
    const columnText = timeColumns.map(describe).join(' and ');
    if (!form) {
      if (AMBIGUOUS.test(sample)) {
        throw new FileError(`line ${lineOf[0]}: ${columnText}: "${sample}" is not read: only YYYY-MM-DD, MM/DD/YYYY and DD.MM.YYYY ` +
          'dates are (other orders and two-digit years cannot be told apart)');
      }
      // A first column of text that is not dates (a ticker) gives no times.
      if (timeColumns[0] !== 0 || dateCol >= 0 || timeCol >= 0) {
        throw new FileError(`line ${lineOf[0]}: ${columnText}: "${sample}" is not a date (YYYY-MM-DD[ HH:MM[:SS]], MM/DD/YYYY or DD.MM.YYYY)`);
      }
    } else {
      times = new Float64Array(n);
      for (let r = 0; r < n; ++r) {
        const t = parseTime(timeText(r), form, lineOf[r], columnText);
        if (t.error) throw t.error;
        times[r] = t.ms;
        if (t.intraday) intraday = true;
      }
      // Rows in time order: oldest first, or newest first and turned round.
      if (n > 1) {
        reversed = times[1] < times[0];
        for (let r = 1; r < n; ++r) {
          const a = times[r - 1], b = times[r];
          if (a === b) throw new FileError(`line ${lineOf[r]}: the same time as line ${lineOf[r - 1]} (${timeText(r)}): the rows are not a series in time order`);
          if ((b < a) !== reversed) {
            throw new FileError(`line ${lineOf[r]}: ${timeText(r)} comes after ${timeText(r - 1)}, but the file runs ${reversed ? 'newest first' : 'oldest first'} before it: the rows are not in time order`);
          }
        }
      }
    }
  }

  const result = {
    names, header, delimiter, decimalComma, column, columnName: names[column], rows: n, values, gapRows,
    firstGapLine, times, intraday, reversed, numericColumns, lines: lineOf,
    open: candles ? numbers(o) : null, high: candles ? numbers(h) : null, low: candles ? numbers(l) : null,
    close: candles ? values : null,
    volume: v >= 0 && v !== column ? parseVolume(v) : null,
  };
  if (reversed) {
    for (const key of ['values', 'times', 'open', 'high', 'low', 'volume', 'lines']) if (result[key]) result[key].reverse();
    if (candles) result.close = result.values;
    result.firstGapLine = gapRows ? result.lines[Array.prototype.findIndex.call(result.values, (x) => x !== x)] : 0;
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
