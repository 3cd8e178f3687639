// The page's reading of a price file: the package's readPrices, the zarn
// tool's reader in the module (docs/csv-rules.md), with candles and volume
// and the page's names for its options in messages ("Decimal: comma").
// And the tests' digest of a result.

/**
 * The series of a file's bytes; options: column (1-based index), date
 * (index or 'none'), decimal (',' or '.'), dayFirst, dateFormat. A refused
 * file throws the package's PriceFileError (kind, line, names,
 * numericColumns).
 */
export function readPrices(zarn, bytes, options = {}) {
  return zarn.readPrices(bytes, { ...options, candles: true, spelling: 'page' });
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
