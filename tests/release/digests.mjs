// A consumer of the npm package installed in a project of its own: the
// golden digests of the S&P 500 closes through the package's modules.
// Usage: node digests.mjs <sp500-2000.csv> <sp500_digests.csv>
import { readFileSync } from 'node:fs';
import { Zarn, simdSupported } from 'zarn';

function digest(values) {
  const bits = new Uint32Array(values.buffer, values.byteOffset, values.length);
  let h = 0xcbf29ce484222325n;
  for (const b of bits) {
    const word = b === 0x7fc00000 || (b & 0x7f800000) !== 0x7f800000 || (b & 0x7fffff) === 0 ? b : 0x7fc00000;
    for (let byte = 0; byte < 4; ++byte) h = ((h ^ BigInt((word >>> (8 * byte)) & 0xff)) * 0x100000001b3n) & 0xffffffffffffffffn;
  }
  return h.toString(16).padStart(16, '0');
}

const [prices, digests] = process.argv.slice(2);
const closes = Float32Array.from(readFileSync(prices, 'utf8').trim().split('\n').slice(1), (l) => Number(l.split(',')[4]));
const rows = readFileSync(digests, 'utf8').trim().split('\n').slice(1).map((l) => l.split(','));
let passed = 0, failed = 0;
for (const simd of simdSupported() ? [false, true] : [false]) {
  const zarn = await Zarn.load({ simd });
  for (const [length, smooth, vel, acc] of rows) {
    if (Number(length) < 1 || Number(smooth) < 1) continue; // refused by the package, as by the engine
    const options = { empty: null, gaps: 'propagate' };
    const ok = digest(zarn.avgVel(closes, Number(length), Number(smooth), options)) === vel &&
      digest(zarn.avgAcc(closes, Number(length), Number(smooth), options)) === acc;
    if (ok) passed++;
    else { failed++; console.log(`${zarn.kernel}: length ${length} smooth ${smooth}: digests differ`); }
  }
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
