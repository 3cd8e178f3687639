// The package against the native library's golden results, both modules
// against each other, the streams against the batch calls, and its errors.
// Runs on the package as built: ZARN_JS_PACKAGE or build/wasm/js.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { fileURLToPath, pathToFileURL } from 'node:url';
import path from 'node:path';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const packageDir = process.env.ZARN_JS_PACKAGE ?? path.join(root, 'build/wasm/js');
const zarnPackage = await import(pathToFileURL(path.join(packageDir, 'index.js')));
const { Zarn, VelocityStream, AccelerationStream, EMPTY_VALUE, simdSupported } = zarnPackage;
const { dataDir, sp500Closes, goldenDigests, digest, bitsOf } = await import('./support.mjs');

const modules = [await Zarn.load({ simd: false })];
if (simdSupported()) modules.push(await Zarn.load({ simd: true }));

// Every NaN compares equal to every NaN for now; the rest bit for bit.
function assertSameBits(actual, expected, what) {
  assert.equal(actual.length, expected.length, `${what}: length`);
  for (let i = 0; i < expected.length; ++i) {
    const a = actual[i], e = expected[i];
    if (Number.isNaN(a) && Number.isNaN(e)) continue;
    if (bitsOf(a) !== bitsOf(e)) {
      assert.fail(`${what}: bar ${i} is ${a} (0x${bitsOf(a).toString(16)}), expected ${e} (0x${bitsOf(e).toString(16)})`);
    }
  }
}

const E = EMPTY_VALUE;
const fromBits = (b) => new Float32Array(new Uint32Array([b]).buffer)[0];

// [why, fn, input, length, smooth, expected with the raw marker]
const golden = [
  ['squares, no smoothing: seed unscaled, then x200', 'vel', [0, 1, 4, 9, 16, 25], 1, 1, [E, 1, 600, 1000, 1400, 1800]],
  ['line, Smooth 3: seed then scaled constant', 'vel', [0, 1, 2, 3, 4, 5], 2, 3, [E, E, 1, 100, 100, 100]],
  ['constant input gives +0 after the marker', 'vel', [7, 7, 7, 7, 7], 2, 9, [E, E, 0, 0, 0]],
  ['Count <= Length: markers only', 'vel', [1, 2, 3], 3, 3, [E, E, E]],
  ['Count = Length + 1: the seed alone', 'vel', [1, 2, 4], 2, 3, [E, E, 1.75]],
  ['look-back sum from the nearest out (last bit)', 'vel', [0, 0, 3, 2], 3, 1, [E, E, E, fromBits(0x3e638e39)]],
  ['scale grouped as ((100 e) / Length) x 2 (last bit)', 'vel', [0, 1, 3, 0, 4], 3, 1, [E, E, E, -3.5 / 3, fromBits(0x42f471c8)]],
  ['squares, no smoothing: acceleration 200', 'acc', [0, 1, 4, 9, 16, 25], 1, 1, [E, E, E, 200, 200, 200]],
  ['squares, Smooth 3', 'acc', [0, 1, 4, 9, 16, 25, 36], 1, 3, [E, E, E, 150, 175, 187.5, 193.75]],
  ['line, Smooth 3: markers through 2 Length', 'acc', [0, 1, 2, 3, 4, 5], 2, 3, [E, E, E, E, E, 0]],
  ['Count <= 2 Length + 1: markers only', 'acc', [1, 5, 2, 8, 3], 2, 3, [E, E, E, E, E]],
  ['an input equal to the marker is a number', 'vel', [0, E, E], 1, 1, [E, E, 0]],
];

describe('golden table', () => {
  for (const zarn of modules) {
    test(zarn.kernel, () => {
      for (const [why, fn, input, length, smooth, expected] of golden) {
        const f = fn === 'vel' ? zarn.avgVel : zarn.avgAcc;
        const want = Float32Array.from(expected);
        assertSameBits(f.call(zarn, input, length, smooth, { empty: null }), want, why);
        const first = fn === 'vel' ? length : 2 * length + 1;
        want.fill(NaN, 0, first);
        assertSameBits(f.call(zarn, input, length, smooth), want, `${why}, empty NaN`);
        if (fn === 'vel' && want.length > length) {
          want[length] = NaN;
          assertSameBits(f.call(zarn, input, length, smooth, { seed: 'empty' }), want, `${why}, seed empty`);
        }
      }
      // The grouping of the scale keeps this finite, where x200 would overflow.
      const top = zarn.avgVel([0, 2e36, 4e36, 6e36], 2, 1)[3];
      assert.ok(Number.isFinite(top) && top > 1.9e38, `large value: ${top}`);
    });
  }
});

describe('S&P 500 closes', { skip: sp500Closes ? false : `no data in ${dataDir}` }, () => {
  for (const zarn of modules) {
    test(`${zarn.kernel}: digests equal the native library's`, () => {
      for (const { length, smooth, vel, acc } of goldenDigests) {
        if (length < 1 || smooth < 1) continue; // outside what the package accepts
        const options = { empty: null, gaps: 'propagate' };
        assert.equal(digest(zarn.avgVel(sp500Closes, length, smooth, options)), vel, `velocity, Length ${length}, Smooth ${smooth}`);
        assert.equal(digest(zarn.avgAcc(sp500Closes, length, smooth, options)), acc, `acceleration, Length ${length}, Smooth ${smooth}`);
      }
    });
  }
});

// Prices with a few long runs, jumps, subnormals and extremes, and series
// lengths around the vector widths.
function testSeries(n, seed) {
  let s = seed >>> 0;
  const next = () => ((s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 2 ** 32);
  const x = new Float32Array(n);
  let price = 100;
  for (let i = 0; i < n; ++i) {
    price += (next() - 0.5) * 3;
    const r = next();
    x[i] = r < 0.02 ? 1e-40 * next() : r < 0.03 ? 3e38 * (next() - 0.5) : r < 0.05 ? 0 : price;
  }
  return x;
}

test('SIMD128 and scalar modules give the same bits', { skip: modules.length < 2 && 'no SIMD128 here' }, () => {
  const [scalar, simd] = modules;
  for (const n of [0, 1, 3, 4, 5, 15, 16, 17, 33, 257, 1000, 4099]) {
    for (const length of [1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 64, 385, 1000]) {
      const x = testSeries(n, n * 31 + length);
      for (const smooth of [1, 3, 20]) {
        const what = `n ${n}, Length ${length}, Smooth ${smooth}`;
        const options = { empty: null, gaps: 'propagate' };
        assertSameBits(simd.avgVel(x, length, smooth, options), scalar.avgVel(x, length, smooth, options), `velocity ${what}`);
        assertSameBits(simd.avgAcc(x, length, smooth, options), scalar.avgAcc(x, length, smooth, options), `acceleration ${what}`);
      }
    }
  }
  if (sp500Closes) {
    for (const length of [1, 14, 100]) {
      assertSameBits(simd.avgVel(sp500Closes, length, 3), scalar.avgVel(sp500Closes, length, 3), `S&P velocity, Length ${length}`);
    }
  }
});

// The smoothing's lanes: each lane of a block starts its chain from a guess
// and is kept only where it meets the serial chain bit for bit, else redone.
// [why, smooth, series]
const chainCases = [
  ['Smooth -1: Alpha is infinite, no lanes', -1, 'walk'],
  ['Smooth 0: 1 - Alpha is -1, no lanes', 0, 'walk'],
  ['Smooth 1: each lane meets at its first bar', 1, 'walk'],
  ['Smooth 3', 3, 'walk'],
  ['Smooth 11: the longest warm-up', 11, 'walk'],
  ['Smooth 12: too slow for lanes', 12, 'walk'],
  ['Smooth 10^6', 1e6, 'walk'],
  ['large swings around zero converge slowly', 11, 'zigzag'],
  ['large swings, Smooth 2', 2, 'zigzag'],
  ['NaN inputs', 3, 'nan'],
  ['infinite inputs', 3, 'infinities'],
];

function chainSeries(kind, n) {
  const x = testSeries(n, 17).map((v, j) => 500 + 4 * Math.sin(j / 7) + (v === v ? v % 3 : 0));
  for (let j = 0; j < n; ++j) {
    if (kind === 'zigzag') x[j] = (j % 2 === 0 ? 1e6 : -1e6) + x[j] * 1e-3;
    if (kind === 'nan' && j % 1500 === 700) x[j] = NaN;
    if (kind === 'infinities' && j % 1100 === 300) x[j] = j % 2 === 0 ? Infinity : -Infinity;
  }
  return x;
}

// A module's C function called directly: the package refuses Smooth < 1,
// which the library takes. The output's bits, NaNs included.
async function rawCall(file) {
  const { instance: { exports: e } } = await WebAssembly.instantiate(readFileSync(path.join(packageDir, file)), {});
  if (e._initialize) e._initialize();
  return (fn, x, length, smooth) => {
    const n = x.length, input = e.malloc(4 * n), output = e.malloc(4 * n);
    new Float32Array(e.memory.buffer, input, n).set(x);
    e[fn](input, length, smooth, n, output);
    const out = new Uint32Array(e.memory.buffer, output, n).slice();
    e.free(output);
    e.free(input);
    return out;
  };
}

test('SIMD128 smoothing lanes give the serial chain, NaNs included', { skip: modules.length < 2 && 'no SIMD128 here' }, async () => {
  const scalar = await rawCall('zarn.wasm'), simd = await rawCall('zarn-simd.wasm');
  for (const [why, smooth, kind] of chainCases) {
    // Whole blocks of 2048 bars and a short last one, at two look-backs.
    const x = chainSeries(kind, 5000);
    for (const length of [3, 40]) {
      for (const fn of ['Zarn_Avg_Vel', 'Zarn_Avg_Acc']) {
        assert.deepEqual(simd(fn, x, length, smooth), scalar(fn, x, length, smooth), `${why}: ${fn}, Length ${length}`);
      }
    }
  }
});

test('streams give the bits of the batch calls', () => {
  const [zarn] = modules;
  const gapped = testSeries(300, 7).map((v, i) => (i % 37 === 5 || i === 6 ? NaN : v));
  const cases = [
    [testSeries(200, 1), 1, 1],
    [testSeries(200, 2), 3, 3],
    [testSeries(200, 3), 14, 9],
    [testSeries(50, 4), 30, 2],
    [gapped, 4, 3],
    [Float32Array.from([1, 2]), 5, 3],
  ];
  for (const [x, length, smooth] of cases) {
    for (const options of [undefined, { empty: null }, { gaps: 'propagate' }, { empty: -1 }]) {
      const what = `Length ${length}, Smooth ${smooth}, ${JSON.stringify(options)}`;
      const vel = new VelocityStream(length, smooth, options), acc = new AccelerationStream(length, smooth, options);
      assertSameBits(Float32Array.from(x, (v) => vel.update(v)), zarn.avgVel(x, length, smooth, options), `velocity ${what}`);
      assertSameBits(Float32Array.from(x, (v) => acc.update(v)), zarn.avgAcc(x, length, smooth, options), `acceleration ${what}`);
    }
    const seedEmpty = { empty: -1, seed: 'empty' }, vel = new VelocityStream(length, smooth, seedEmpty);
    assertSameBits(Float32Array.from(x, (v) => vel.update(v)), zarn.avgVel(x, length, smooth, seedEmpty), `velocity, seed empty, Length ${length}`);
  }
});

// Past 2^24 the look-back counts and Length are not all binary32 values: the
// library divides by their binary32 roundings, and so must the stream.
test('the velocity stream gives the batch bits at Length 2^24 + 1', () => {
  const [zarn] = modules;
  const length = 2 ** 24 + 1, x = testSeries(length + 3, 5).map((v) => 100 + (v % 7));
  const stream = new VelocityStream(length, 3, { empty: null });
  const streamed = new Float32Array(x.length);
  for (let i = 0; i < x.length; ++i) streamed[i] = stream.update(x[i]);
  const batch = zarn.avgVel(x, length, 3, { empty: null });
  assertSameBits(streamed.subarray(length), batch.subarray(length), 'the last three bars');
});

describe('gaps', () => {
  const [zarn] = modules;
  const x = [NaN, 5, NaN, 7, 6, NaN, NaN, 9, 12, 10, 11, NaN, 14, NaN];
  const bars = x.flatMap((v, i) => (Number.isNaN(v) ? [] : [i]));
  const present = bars.map((i) => x[i]);

  test("'skip' computes without the gaps and puts results back on their bars", () => {
    for (const fn of ['avgVel', 'avgAcc']) {
      const compact = zarn[fn](present, 2, 3);
      const expected = new Float32Array(x.length).fill(NaN);
      bars.forEach((bar, i) => (expected[bar] = compact[i]));
      assertSameBits(zarn[fn](x, 2, 3), expected, fn);
      assertSameBits(zarn[fn](x, 2, 3, { gaps: 'skip' }), expected, `${fn}, explicit`);
      assert.ok(zarn[fn](x, 2, 3, { empty: null }).filter((_, i) => Number.isNaN(x[i])).every((v) => v === EMPTY_VALUE));
    }
    // Few gaps in a long series (copied in stretches) and many (value by value).
    for (const gaps of [[0, 1, 2500, 2501, 4999], Array.from({ length: 900 }, (_, i) => 5 * i + 2)]) {
      const long = testSeries(5000, 3);
      for (const g of gaps) long[g] = NaN;
      const kept = long.filter((v) => !Number.isNaN(v));
      const expected = new Float32Array(long.length).fill(NaN);
      const compact = zarn.avgAcc(kept, 5, 3);
      let k = 0;
      long.forEach((v, i) => { if (!Number.isNaN(v)) expected[i] = compact[k++]; });
      assertSameBits(zarn.avgAcc(long, 5, 3), expected, `${gaps.length} gaps in 5000 bars`);
    }
  });

  // The modules find the gaps (16 values a step in SIMD128, 4 in scalar,
  // then one by one): a gap at every place of the blocks and the tail,
  // whatever its NaN bits; infinities are values.
  test("'skip' finds every gap in both modules, any NaN, no infinity", () => {
    const n = 37, nanBits = [0x7fc00000, 0xffc00000, 0x7f800001, 0xffbfffff];
    for (const m of modules) {
      for (let at = 0; at < n; ++at) {
        const y = testSeries(n, at), bits = new Uint32Array(y.buffer);
        bits[at] = nanBits[at % nanBits.length];
        const kept = y.filter((v) => !Number.isNaN(v));
        const compact = m.avgVel(kept, 2, 3), expected = new Float32Array(n).fill(NaN);
        for (let i = 0, k = 0; i < n; ++i) if (i !== at) expected[i] = compact[k++];
        assertSameBits(m.avgVel(y, 2, 3), expected, `${m.kernel}: gap at ${at}`);
        assert.throws(() => m.avgVel(y, 2, 3, { gaps: 'error' }), { index: at, message: new RegExp(`at bar ${at} of the input`) }, `${m.kernel}: error at ${at}`);
      }
      const infinite = testSeries(n, 1);
      infinite[3] = Infinity;
      infinite[20] = -Infinity;
      assertSameBits(m.avgVel(infinite, 2, 3), m.avgVel(infinite, 2, 3, { gaps: 'propagate' }), `${m.kernel}: infinities`);
      assertSameBits(m.avgAcc([NaN, NaN, NaN], 1, 1, { empty: -1 }), [-1, -1, -1], `${m.kernel}: gaps only`);
    }
  });

  test("'propagate' is the library's plain result", () => {
    const y = zarn.avgVel(x, 2, 3, { gaps: 'propagate', empty: null });
    assertSameBits(y.subarray(0, 2), [E, E], 'markers');
    assert.ok(y.subarray(2).every(Number.isNaN), 'NaN from the first gap on');
    const b = zarn.avgAcc(x.slice(1), 2, 3, { gaps: 'propagate', empty: null });
    assertSameBits(b.subarray(0, 5), [E, E, E, E, E], 'acceleration markers');
  });

  test("'error' names the first gap", () => {
    for (const fn of ['avgVel', 'avgAcc']) {
      assert.throws(() => zarn[fn](x, 2, 3, { gaps: 'error' }), { name: 'RangeError', code: 'ZARN_E_GAP', index: 0, message: `zarn: ${fn}: gap (NaN) at bar 0 of the input, refused by gaps=error` });
      assert.throws(() => zarn[fn](x.slice(1), 2, 3, { gaps: 'error' }), { name: 'RangeError', index: 1, message: /at bar 1 of/ });
      assert.doesNotThrow(() => zarn[fn](present, 2, 3, { gaps: 'error' }));
    }
    const stream = new VelocityStream(2, 3, { gaps: 'error' });
    stream.update(1);
    stream.update(2);
    assert.throws(() => stream.update(NaN), { name: 'RangeError', index: 2, message: /VelocityStream\.update: gap \(NaN\) at bar 2 of the stream/ });
  });
});

test('Float64Array and number[] are rounded to binary32 first', () => {
  const [zarn] = modules;
  const doubles = Float64Array.from({ length: 40 }, (_, i) => 100 + Math.sin(i) * 7.123456789);
  const rounded = new Float32Array(doubles);
  for (const input of [doubles, Array.from(doubles)]) {
    assertSameBits(zarn.avgVel(input, 5, 3), zarn.avgVel(rounded, 5, 3), input.constructor.name);
    assertSameBits(zarn.avgAcc(input, 5, 3), zarn.avgAcc(rounded, 5, 3), input.constructor.name);
  }
  assert.equal(zarn.avgVel([], 3, 3).length, 0);
});

test('bad arguments: TypeError or RangeError, saying what is wrong', () => {
  const [zarn] = modules;
  const x = [1, 2, 3, 4];
  // A buffer transferred away reads as empty: refused, not taken as no values.
  const detached = new Float64Array([1, 2, 3, 4]);
  structuredClone(detached.buffer, { transfer: [detached.buffer] });
  const cases = [
    [() => zarn.avgVel(detached, 1, 1), TypeError, /values is a view of a detached ArrayBuffer/],
    [() => zarn.avgVel('1,2,3', 1, 1), TypeError, /values must be/],
    [() => zarn.avgVel(new Int32Array(3), 1, 1), TypeError, /values must be/],
    [() => zarn.avgVel([1, '2'], 1, 1), TypeError, /values\[1\] must be a number/],
    [() => zarn.avgVel(x, '3', 1), TypeError, /length must be a number/],
    // The range is the engine's check (its text); what an i32 cannot carry is the package's.
    [() => zarn.avgVel(x, 0, 1), RangeError, /^zarn: avgVel: length 0 is outside 1 \.\.\. 1073741823$/],
    [() => zarn.avgVel([], 0, 1), RangeError, /length 0 is outside/],
    [() => zarn.avgVel(x, 2.5, 1), RangeError, /length must be a whole number \(a 32-bit int\), got 2.5/],
    [() => zarn.avgVel(x, 2 ** 30, 1), RangeError, /avgVel: length 1073741824 is outside 1 \.\.\. 1073741823/],
    [() => zarn.avgAcc(x, NaN, 1), RangeError, /length must be a whole number/],
    [() => zarn.avgAcc(x, 2 ** 32 + 3, 1), RangeError, /length must be a whole number \(a 32-bit int\), got 4294967299/],
    [() => zarn.avgVel(x, 1, 0), RangeError, /avgVel: smooth 0 is outside 1 \.\.\. 2147483647/],
    [() => zarn.avgVelAcc(x, 1, 0), RangeError, /avgVelAcc: smooth 0 is outside/],
    [() => zarn.avgVel(x, 1, 2 ** 31), RangeError, /smooth must be a whole number \(a 32-bit int\)/],
    [() => zarn.avgVel(x, 1, -1), RangeError, /smooth -1 is outside/],
    [() => zarn.avgVel(x, 1, 1, { gaps: 'fill' }), RangeError, /gaps must be one of skip, propagate, error/],
    [() => zarn.avgVel(x, 1, 1, { empty: 'none' }), TypeError, /empty must be a number or null/],
    [() => zarn.avgVel(x, 1, 1, { seed: 'none' }), RangeError, /seed must be one of value, empty/],
    [() => zarn.avgVel(x, 1, 1, 5), TypeError, /options must be an object/],
    [() => zarn.avgVel(x, 1, 1, { gap: 'error' }), TypeError, /unknown option 'gap' for avgVel \(it takes empty, gaps, seed\)/],
    [() => zarn.avgAcc(x, 1, 1, { seed: 'empty' }), TypeError, /avgAcc has no option 'seed'/],
    [() => new AccelerationStream(2, 1, { seed: 'value' }), TypeError, /AccelerationStream has no option 'seed'/],
    [() => new VelocityStream(2, 1, { Empty: null }), TypeError, /unknown option 'Empty' for VelocityStream/],
    [() => new VelocityStream(0, 1), RangeError, /^zarn: VelocityStream: length 0 is outside 1 \.\.\. 1073741823$/],
    [() => new AccelerationStream(3, 1.5), RangeError, /smooth must be a whole number/],
    [() => new AccelerationStream(3, -2), RangeError, /AccelerationStream: smooth -2 is outside/],
    [() => new VelocityStream(3, 3, undefined, {}), TypeError, /the Zarn argument must come from Zarn.load\(\)/],
    [() => new VelocityStream(3, 3).update('1'), TypeError, /update needs a number/],
  ];
  for (const [call, type, message] of cases) assert.throws(call, (e) => e instanceof type && message.test(e.message), String(call));
  // The top of both ranges is accepted; no bar is complete.
  assert.ok(zarn.avgVel([1, 2, 3], 2 ** 30 - 1, 2 ** 31 - 1).every(Number.isNaN));
  assert.ok(zarn.avgAcc([1, 2, 3], 2 ** 30 - 1, 2 ** 31 - 1).every(Number.isNaN));
  for (const Stream of [VelocityStream, AccelerationStream]) {
    const stream = new Stream(2 ** 30 - 1, 2 ** 31 - 1);
    assert.ok([1, 2, 3].map((v) => stream.update(v)).every(Number.isNaN), Stream.name);
  }
});

test('memory is released: repeated calls on 10^6 bars do not grow the heap', async () => {
  // Fresh instances: a memory never shrinks, and other tests use large series.
  for (const zarn of await Promise.all(modules.map((m) => Zarn.load({ simd: m.kernel === 'simd128' })))) {
    const x = testSeries(1_000_000, 9);
    zarn.avgAcc(x, 3, 3);
    zarn.avgVel(x, 3, 3);
    const settled = zarn.memoryBytes;
    for (let i = 0; i < 10; ++i) {
      zarn.avgAcc(x, 3, 3);
      zarn.avgVel(x, 3, 3, { gaps: 'propagate' });
    }
    assert.equal(zarn.memoryBytes, settled, `${zarn.kernel}: memory grew`);
    assert.ok(settled < 64 * 2 ** 20, `${zarn.kernel}: ${settled} bytes for 10^6 bars`);
  }
});

test('a call refused for want of memory leaves the memory as it was', async () => {
  // 2^29 - 2^20 values: their two arrays, 4 GiB less 8 MiB, are within
  // wasm32's addresses, but not beside what the first call grew the memory
  // to; either array alone would fit. Never written, their 2 GiB here are
  // never touched.
  const huge = new Float32Array(2 ** 29 - 2 ** 20);
  for (const zarn of await Promise.all(modules.map((m) => Zarn.load({ simd: m.kernel === 'simd128' })))) {
    const x = testSeries(2_000_000, 5);
    const expected = zarn.avgVel(x, 14, 3);
    zarn.avgAcc(x, 14, 3);
    const before = zarn.memoryBytes;
    for (const [what, call] of [['avgVel', () => zarn.avgVel(huge, 14, 3, { gaps: 'propagate' })],
                                ['avgAcc', () => zarn.avgAcc(huge, 14, 3)]]) {
      assert.throws(call, /no memory for \d+ bytes in the module/, what);
      assert.equal(zarn.memoryBytes, before, `${zarn.kernel}: the refused ${what} grew the memory`);
    }
    assertSameBits(zarn.avgVel(x, 14, 3), expected, `${zarn.kernel}: after the refused calls`);
  }
});

test('the modules export the two functions, an allocator, the engine and the price-file reader, and import nothing', async () => {
  // The engine's exports are those of its Windows module's .def file.
  const engine = readFileSync(path.join(root, 'src/engine/zarn_engine.def'), 'utf8').match(/^\s+zarn_\w+/gm).map((n) => `function ${n.trim()}`);
  assert.ok(engine.includes('function zarn_stream_update') && engine.includes('function zarn_find_gap'));
  for (const file of ['zarn.wasm', 'zarn-simd.wasm']) {
    const module = await WebAssembly.compile(readFileSync(path.join(packageDir, file)));
    assert.deepEqual(WebAssembly.Module.imports(module), [], file);
    const exports = WebAssembly.Module.exports(module).map((e) => `${e.kind} ${e.name}`).sort();
    assert.deepEqual(exports, ['function Zarn_Avg_Acc', 'function Zarn_Avg_Vel', 'function _initialize',
      'function free', 'function malloc', ...engine, 'function zarn_free_prices', 'function zarn_read_prices',
      'memory memory'].sort(), file);
  }
});

test('load: kernel names the module loaded, whatever the way', async () => {
  const scalarBytes = readFileSync(path.join(packageDir, 'zarn.wasm'));
  const simdBytes = readFileSync(path.join(packageDir, 'zarn-simd.wasm'));
  const zarn = await Zarn.load({ source: scalarBytes });
  assert.equal(zarn.kernel, 'scalar');
  assertSameBits(zarn.avgVel([0, 1, 4, 9], 1, 1), [NaN, 1, 600, 1000], 'from bytes');
  assert.equal((await Zarn.load({ source: new Uint8Array(scalarBytes).buffer })).kernel, 'scalar');
  assert.equal((await Zarn.load()).kernel, simdSupported() ? 'simd128' : 'scalar');
  assert.equal((await Zarn.load({ simd: false })).kernel, 'scalar');
  // A compiled module's engine says which kernel it runs.
  assert.equal((await Zarn.load({ source: await WebAssembly.compile(scalarBytes) })).kernel, 'scalar');
  if (simdSupported()) {
    assert.equal((await Zarn.load({ source: simdBytes })).kernel, 'simd128');
    assert.equal((await Zarn.load({ source: await WebAssembly.compile(simdBytes) })).kernel, 'simd128');
    assert.equal((await Zarn.load({ source: await WebAssembly.compile(simdBytes), simd: true })).kernel, 'simd128');
    await assert.rejects(Zarn.load({ source: simdBytes, simd: false }), /simd: false was asked, but the source is the simd128 module/);
    await assert.rejects(Zarn.load({ source: await WebAssembly.compile(simdBytes), simd: false }), /the source is the simd128 module/);
  }
  await assert.rejects(Zarn.load({ sources: scalarBytes }), { name: 'TypeError', message: /unknown option 'sources' for Zarn.load/ });
  await assert.rejects(Zarn.load({ source: 'zarn.wasm' }), TypeError);
});

test('a string baseUrl is a folder relative to the working directory, or a URL', async () => {
  const relative = path.relative(process.cwd(), packageDir) || '.';
  for (const baseUrl of [relative, `./${relative}/`, packageDir, pathToFileURL(packageDir).href, { href: pathToFileURL(`${packageDir}/`).href }]) {
    assert.equal((await Zarn.load({ baseUrl, simd: false })).kernel, 'scalar', JSON.stringify(baseUrl));
  }
  await assert.rejects(Zarn.load({ baseUrl: 7 }), { name: 'TypeError', message: /baseUrl must be a string/ });
});

test('a folder without the modules says what to build', async () => {
  const empty = pathToFileURL(path.join(root, 'no-such-dir/'));
  await assert.rejects(Zarn.load({ baseUrl: empty, simd: false }),
    /no-such-dir\/zarn\.wasm is missing\. .*cmake --workflow --preset wasm/);
  // What a server's fallback page gives in the module's place.
  const dir = mkdtempSync(path.join(tmpdir(), 'zarn-not-wasm-'));
  writeFileSync(path.join(dir, 'zarn.wasm'), '<!doctype html><html></html>');
  await assert.rejects(Zarn.load({ baseUrl: pathToFileURL(`${dir}/`), simd: false }),
    /zarn\.wasm is not a WebAssembly module \(it starts "<!do"\); with vite's dev server, add optimizeDeps/);
  rmSync(dir, { recursive: true });
});
