// What the package's and the page's tests share: the reference data, the
// native library's golden digests and the bits of a float.
import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { digest } from '../../web/src/csv.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

export { digest };
export const dataDir = process.env.ZARN_TEST_DATA_DIR ?? path.resolve(root, '../shared/data');
export const sp500File = path.join(dataDir, 'sp500-2000.csv');

// The close column, each number parsed to double and rounded to binary32
// (for these prices the same as rounding the text directly).
function closes(text) {
  const [header, ...rows] = text.trim().split(/\r?\n/);
  const c = header.split(',').indexOf('close');
  if (c < 0) throw new Error(`no close column in ${sp500File}`);
  return Float32Array.from(rows, (row) => Number(row.split(',')[c]));
}
export const sp500Closes = existsSync(sp500File) ? closes(readFileSync(sp500File, 'utf8')) : null;

// { length, smooth, vel, acc } rows of the golden digests file every
// language's tests share.
const [digestHeader, ...digestRows] = readFileSync(path.join(root, 'tests/data/sp500_digests.csv'), 'utf8')
  .trim()
  .split('\n');
if (digestHeader !== 'length,smooth,avg_vel,avg_acc') throw new Error(`unexpected digests header: ${digestHeader}`);
export const goldenDigests = digestRows
  .map((line) => line.split(','))
  .map(([l, s, v, a]) => ({ length: Number(l), smooth: Number(s), vel: BigInt(`0x${v}`), acc: BigInt(`0x${a}`) }));

const f32 = new Float32Array(1);
const u32 = new Uint32Array(f32.buffer);
export function bitsOf(v) {
  f32[0] = v;
  return u32[0];
}
