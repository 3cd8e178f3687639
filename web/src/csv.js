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

// Rows of a CSV text with a header line: { header, rows } of cells.
export function parseCsv(text) {
  const lines = text.split(/\r?\n/).filter((line) => line.trim() !== '');
  if (lines.length === 0) throw new Error('the file is empty');
  const header = lines[0].split(',').map((h) => h.trim());
  return { header, rows: lines.slice(1).map((line) => line.split(',')) };
}

// One column as prices; an empty or non-numeric cell is a gap (NaN).
export function column(table, index) {
  const x = new Float32Array(table.rows.length);
  table.rows.forEach((cells, i) => {
    const cell = (cells[index] ?? '').trim();
    x[i] = cell === '' ? NaN : parseFloat32(cell);
  });
  return x;
}

// The column a price series is in by default: close, else the last numeric one.
export function defaultColumn(table) {
  const close = table.header.findIndex((h) => h.toLowerCase() === 'close');
  if (close >= 0) return close;
  const first = table.rows[0] ?? [];
  for (let i = table.header.length - 1; i >= 0; --i) if (!Number.isNaN(Number(first[i]))) return i;
  return table.header.length - 1;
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
