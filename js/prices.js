// A price file read by the rules of price files (docs/csv-rules.md) with the
// reader of the zarn tool, compiled into the module: its bytes are copied
// into the module's memory, read there (zarn_read_prices), and the series
// copied out. Used as zarn.readPrices(bytes, options).

/** A file the reader refuses: kind and line as the rules name them. */
export class PriceFileError extends Error {
  constructor(message, extra = {}) {
    super(message);
    this.name = 'PriceFileError';
    Object.assign(this, extra);
  }
}

const OPTIONS = ['column', 'date', 'groupBy', 'header', 'delimiter', 'decimal', 'decimalComma', 'comment',
  'dayFirst', 'dateFormat', 'maxLine', 'candles', 'spelling'];
// Columns read beside the prices for candles and volume.
const CANDLE_COLUMNS = ['open', 'high', 'low', 'volume', 'vol'];

const lineOf = (key, value) => {
  const text = String(value);
  if (text.includes('\n')) throw new TypeError(`zarn: readPrices: options.${key} cannot hold a line end`);
  return `${key}=${text}\n`;
};

// The options as the module reads them: key=value lines.
function optionText(options) {
  if (options === null || typeof options !== 'object') throw new TypeError('zarn: readPrices options must be an object');
  for (const key of Object.keys(options)) {
    if (!OPTIONS.includes(key)) throw new TypeError(`zarn: unknown option '${key}' for readPrices (it takes ${OPTIONS.join(', ')})`);
  }
  const o = options;
  let text = '';
  const given = (v) => v !== undefined && v !== null && v !== '';
  if (given(o.column)) text += lineOf('column', o.column);
  if (given(o.date)) text += lineOf('date', o.date);
  if (given(o.groupBy)) text += lineOf('group_by', o.groupBy);
  if (o.header === true || o.header === false) text += lineOf('header', o.header ? 'yes' : 'no');
  if (given(o.delimiter)) {
    const d = o.delimiter === 'tab' ? '\t' : String(o.delimiter);
    if (d.length !== 1) throw new RangeError(`zarn: readPrices: options.delimiter must be one character or 'tab', got ${JSON.stringify(o.delimiter)}`);
    text += lineOf('delimiter', d);
  }
  const decimal = o.decimal ?? (o.decimalComma ? ',' : undefined);
  if (decimal !== undefined) {
    if (decimal !== ',' && decimal !== '.') throw new RangeError(`zarn: readPrices: options.decimal must be ',' or '.', got ${JSON.stringify(decimal)}`);
    text += lineOf('decimal', decimal);
  }
  if (o.comment !== undefined) text += lineOf('comment', o.comment);
  if (o.dayFirst) text += lineOf('day_first', 1);
  if (given(o.dateFormat)) text += lineOf('date_format', o.dateFormat);
  if (o.maxLine !== undefined) {
    if (!Number.isInteger(o.maxLine) || o.maxLine < 1) throw new RangeError(`zarn: readPrices: options.maxLine must be a whole number of bytes, got ${o.maxLine}`);
    text += lineOf('max_line', o.maxLine);
  }
  if (o.candles) for (const name of CANDLE_COLUMNS) text += lineOf('extra', name);
  if (o.spelling !== undefined) text += lineOf('spelling', o.spelling);
  return text;
}

const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8');

/**
 * Reads a price file. exports: the module's exports; input: the file's
 * bytes (Uint8Array, ArrayBuffer) or text. Returns { names, header,
 * delimiter, decimalComma, column, columnName, dateColumn, timeColumn, rows,
 * values (Float32Array, NaN on gap rows), gapRows, firstGapLine, times
 * (Float64Array of ms since 1970 UTC, or null), intraday, reversed, note,
 * warning, numericColumns, groups, and with candles: open, high, low, close,
 * volume (or null) }. A refused file is a PriceFileError.
 */
export function readPrices(exports, input, options = {}) {
  const settings = encoder.encode(optionText(options));
  let bytes;
  if (typeof input === 'string') bytes = encoder.encode(input);
  else if (input instanceof Uint8Array) bytes = input;
  else if (input instanceof ArrayBuffer) bytes = new Uint8Array(input);
  else if (ArrayBuffer.isView(input)) bytes = new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  else throw new TypeError('zarn: readPrices takes the bytes of a file (Uint8Array, ArrayBuffer) or its text');
  const { memory, malloc, free } = exports;
  const text = malloc(Math.max(bytes.length, 1)) >>> 0;
  const given = text === 0 ? 0 : malloc(Math.max(settings.length, 1)) >>> 0;
  let handle = 0;
  try {
    if (given === 0) throw new RangeError(`zarn: no memory in the module for a file of ${bytes.length} bytes`);
    new Uint8Array(memory.buffer, text, bytes.length).set(bytes);
    new Uint8Array(memory.buffer, given, settings.length).set(settings);
    try {
      handle = exports.zarn_read_prices(text, bytes.length, given, settings.length) >>> 0;
    } catch (e) {
      // The reader traps only when the module has no memory left.
      if (e instanceof WebAssembly.RuntimeError) throw new RangeError(`zarn: no memory in the module to read a file of ${bytes.length} bytes`);
      throw e;
    }
    if (handle === 0) throw new RangeError('zarn: no memory in the module to read the file');
  } finally {
    if (given !== 0) free(given);
    if (text !== 0) free(text);
  }
  try {
    const head = new Uint32Array(memory.buffer, handle, 15);
    const info = JSON.parse(decoder.decode(new Uint8Array(memory.buffer, head[1], head[2])));
    if (info.error) {
      const { kind, message, line } = info.error;
      throw new PriceFileError(message, { kind, line: line || null, names: info.names, numericColumns: info.numeric });
    }
    const rows = head[3];
    const values = new Float32Array(memory.buffer, head[4], rows).slice();
    const times = head[5] === 0 ? null : new Float64Array(memory.buffer, head[5], rows).slice();
    const extra = (k) => (k < head[6] && head[7 + k] !== 0 ? new Float64Array(memory.buffer, head[7 + k], rows).slice() : null);
    const result = {
      names: info.names, header: info.header, delimiter: info.delimiter, decimalComma: info.decimalComma,
      column: info.column, columnName: info.names[info.column], dateColumn: info.date, timeColumn: info.time,
      rows, values, gapRows: info.gapRows, firstGapLine: info.firstGapLine, times, intraday: info.intraday,
      reversed: info.reversed, note: info.note, warning: info.warning, numericColumns: info.numeric,
      groups: info.groups,
    };
    if (options.candles) {
      const [open, high, low, volume, vol] = CANDLE_COLUMNS.map((_, k) => extra(k));
      // Candles from open, high and low beside a close (not an adjusted close).
      const close = /^<?\s*close\s*>?$/i.test(result.columnName.trim());
      const candles = open && high && low && close;
      Object.assign(result, {
        open: candles ? Float32Array.from(open) : null, high: candles ? Float32Array.from(high) : null,
        low: candles ? Float32Array.from(low) : null, close: candles ? values : null, volume: volume ?? vol,
      });
    }
    return result;
  } finally {
    exports.zarn_free_prices(handle);
  }
}
