// avgVel through the package (SIMD128 and scalar modules) against the two
// ways a JavaScript user writes it: Math.fround at every step (exact, the
// library's bits) and plain doubles (not exact); the SIMD128 module's export
// alone, on a series already in its memory (what the package adds is the
// copies in and out); then the gap policies, 'skip' (the default) against
// 'propagate', with a few gaps and with many. Medians of a few runs.
//
//   node bench/js/avg_vel.mjs [--count N] [--runs N]
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const packageDir = process.env.ZARN_JS_PACKAGE ?? path.join(root, 'build/wasm/js');
const { Zarn, EMPTY_VALUE } = await import(pathToFileURL(path.join(packageDir, 'index.js')));

const { values } = parseArgs({ options: { count: { type: 'string', default: '1000000' }, runs: { type: 'string', default: '7' } } });
const count = Number(values.count), runs = Number(values.runs);
const smooth = 3;
const f = Math.fround;

function avgVelFround(x, length, smooth) {
  const n = x.length, y = new Float32Array(n);
  const alpha = f(2 / f(f(smooth) + 1)), keep = f(1 - alpha);
  for (let j = 0; j < Math.min(length, n); ++j) y[j] = EMPTY_VALUE;
  for (let j = length; j < n; ++j) {
    const xj = x[j];
    let s = 0;
    for (let k = 1; k <= length; ++k) s = f(f(f(xj - x[j - k]) / k) + s);
    y[j] = f(s / length);
  }
  for (let j = length + 1; j < n; ++j) y[j] = f(f(y[j] * alpha) + f(keep * y[j - 1]));
  for (let j = length + 1; j < n; ++j) y[j] = f(f(f(100 * y[j]) / length) * 2);
  return y;
}

function avgVelDouble(x, length, smooth) {
  const n = x.length, y = new Float64Array(n);
  const alpha = 2 / (smooth + 1);
  for (let j = 0; j < Math.min(length, n); ++j) y[j] = NaN;
  for (let j = length; j < n; ++j) {
    const xj = x[j];
    let s = 0;
    for (let k = 1; k <= length; ++k) s += (xj - x[j - k]) / k;
    y[j] = s / length;
  }
  for (let j = length + 1; j < n; ++j) y[j] = y[j] * alpha + (1 - alpha) * y[j - 1];
  for (let j = length + 1; j < n; ++j) y[j] = ((100 * y[j]) / length) * 2;
  return y;
}

// A random walk of prices around 100, as binary32.
const x = new Float32Array(count);
let seed = 12345, price = 100;
for (let i = 0; i < count; ++i) {
  seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
  price += (seed / 2 ** 32 - 0.5) * 2;
  x[i] = price;
}

const simd = await Zarn.load({ simd: true });
const scalar = await Zarn.load({ simd: false });
// The export itself, its input and output in the module's memory.
const { instance } = await WebAssembly.instantiate(fs.readFileSync(path.join(packageDir, 'zarn-simd.wasm')), {});
const bare = instance.exports;
const bareIn = bare.malloc(count * 4) >>> 0, bareOut = bare.malloc(count * 4) >>> 0;
new Float32Array(bare.memory.buffer, bareIn, count).set(x);
const ways = {
  'package, SIMD128': (l) => simd.avgVel(x, l, smooth, { empty: null, gaps: 'propagate' }),
  'SIMD128 export alone': (l) => {
    bare.Zarn_Avg_Vel(bareIn, l, smooth, count, bareOut);
    return new Float32Array(bare.memory.buffer, bareOut, count);
  },
  'package, scalar': (l) => scalar.avgVel(x, l, smooth, { empty: null, gaps: 'propagate' }),
  'JS, Math.fround': (l) => avgVelFround(x, l, smooth),
  'JS, double': (l) => avgVelDouble(x, l, smooth),
};

function median(a) {
  const s = [...a].sort((p, q) => p - q);
  return s[s.length >> 1];
}

const sameBits = (a, b) => {
  const ua = new Uint32Array(a.buffer), ub = new Uint32Array(b.buffer);
  return ua.every((v, i) => v === ub[i] || (Number.isNaN(a[i]) && Number.isNaN(b[i])));
};

console.log(`avgVel, Count ${count}, Smooth ${smooth}, median of ${runs} runs (Node ${process.versions.node})\n`);
console.log('| Length | way | ms | Mbars/s | vs Math.fround | SIMD128 vs scalar |');
console.log('|---:|---|---:|---:|---:|---:|');
for (const length of [1, 14, 100]) {
  const results = {}, times = {};
  for (const name of Object.keys(ways)) times[name] = [];
  // Interleaved, so that the machine's noise falls on every way alike.
  for (let r = 0; r < runs + 1; ++r) {
    for (const [name, run] of Object.entries(ways)) {
      const start = performance.now();
      results[name] = run(length);
      const ms = performance.now() - start;
      if (r > 0) times[name].push(ms); // the first run warms the JIT up
    }
  }
  if (!sameBits(results['package, SIMD128'], results['JS, Math.fround']) ||
      !sameBits(results['package, scalar'], results['JS, Math.fround'])) {
    throw new Error(`Length ${length}: the package and the fround loop differ`);
  }
  const m = Object.fromEntries(Object.entries(times).map(([k, v]) => [k, median(v)]));
  for (const name of Object.keys(ways)) {
    const vsFround = (m['JS, Math.fround'] / m[name]).toFixed(2);
    const simdRatio = name === 'package, SIMD128' ? (m['package, scalar'] / m[name]).toFixed(2) : '';
    console.log(`| ${length} | ${name} | ${m[name].toFixed(1)} | ${(count / m[name] / 1e3).toFixed(1)} | ${vsFround} | ${simdRatio} |`);
  }
}

// Gaps: the default 'skip' path against 'propagate' (which passes NaN on),
// with a few gaps and with many, at Length 14, SIMD128.
console.log(`\navgVel gap policies, Count ${count}, Length 14, Smooth ${smooth}, SIMD128, median of ${runs} runs\n`);
console.log('| gaps in the series | policy | ms | vs propagate |');
console.log('|---:|---|---:|---:|');
for (const gaps of [0, 1, 10, 1000, 100000]) {
  const y = x.slice();
  for (let g = 0; g < gaps; ++g) y[Math.floor(((g + 0.5) / gaps) * count)] = NaN;
  const policies = {
    propagate: () => simd.avgVel(y, 14, smooth, { gaps: 'propagate' }),
    skip: () => simd.avgVel(y, 14, smooth),
  };
  const times = { propagate: [], skip: [] };
  for (let r = 0; r < runs + 1; ++r) {
    for (const [name, run] of Object.entries(policies)) {
      const start = performance.now();
      run();
      const ms = performance.now() - start;
      if (r > 0) times[name].push(ms);
    }
  }
  const p = median(times.propagate), s = median(times.skip);
  console.log(`| ${gaps} | propagate | ${p.toFixed(1)} | 1.00 |`);
  console.log(`| ${gaps} | skip | ${s.toFixed(1)} | ${(s / p).toFixed(2)} |`);
}
