// The page's reading of price files in Node, through the built package (the
// zarn tool's reader in the module): every row of the shared table of
// price-file cases, with its options (--group-by included), then the page's
// own table of files, which the browser test also uses, and numbers rounded
// as an exact reference rounds them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { readPrices } from '../src/csv.js';
import { fileCases } from './file-cases.js';
import { rules, bits } from './csv-rules.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const packageDir = process.env.ZARN_JS_PACKAGE ?? path.join(root, 'build/wasm/js');
const { Zarn } = await import(pathToFileURL(path.join(packageDir, 'index.js')));
const modules = [await Zarn.load({ simd: false }), await Zarn.load()];

test('the shared table of price-file cases, every row, on both modules', () => {
  for (const zarn of modules) {
    for (const row of rules) {
      const what = `${zarn.kernel}: ${row.input} ${row.options ? JSON.stringify(row.options) : ''}: ${row.rule}`;
      if (row.error) {
        assert.throws(() => readPrices(zarn, row.bytes, row.options), (e) => {
          assert.equal(e.name, 'PriceFileError', `${what}: ${e.stack}`);
          assert.equal(e.kind, row.error, `${what}: ${e.message}`);
          assert.equal(e.line ?? '', row.line ? Number(row.line) : '', `${what}: ${e.message}`);
          return true;
        }, what);
        continue;
      }
      const r = readPrices(zarn, row.bytes, row.options);
      assert.equal(r.column + 1, Number(row.column), `${what}: column`);
      assert.equal(r.reversed, row.order === 'reversed', `${what}: order`);
      assert.equal(r.warning?.kind ?? '', row.warning, `${what}: warning`);
      const groups = r.groups.flatMap((g) => Array(g.rows).fill(g.key));
      const got = Array.from(r.values, (v, i) => ({ time: r.times ? r.times[i] : i, price: bits(v), group: groups[i] }));
      assert.deepEqual(got, row.series.map((s) => ({ time: s.time, price: bits(s.price), group: s.group })), `${what}: series`);
    }
  }
});

test('the page\'s table of files', () => {
  for (const c of fileCases) {
    if (c.error) {
      // The page prefixes the file name; the reader's message is the rest.
      const message = new RegExp(c.error.source.replace(/^\^[^,]*, /, '').replace(/^\^[^:]*: /, ''));
      assert.throws(() => readPrices(modules[0], c.text, c.options), (e) => e.name === 'PriceFileError' && message.test(e.message), c.why);
      continue;
    }
    const r = readPrices(modules[0], c.text, c.options);
    assert.deepEqual(Array.from(r.values), c.prices.map(Math.fround), c.why);
    if (c.times) assert.deepEqual(Array.from(r.times), c.times.map((d) => Date.parse(d)), `${c.why}: times`);
  }
});

// The nearest binary32 to a decimal text, exactly: the double nearest to it
// rounded again, unless that double is halfway between two floats, when the
// text is compared with the halfway point in integers.
function exactFloat32(text) {
  const d = Number(text), f = Math.fround(d);
  if (!Number.isFinite(f) || f === d) return f;
  const f32 = new Float32Array([f]), u32 = new Uint32Array(f32.buffer);
  const bitsOf = u32[0];
  u32[0] = (d > f) === (f > 0) ? bitsOf + 1 : bitsOf - 1;
  const other = f32[0], mid = (f + other) / 2;
  if (d !== mid) return f;
  const [, sign, whole, fraction = '', exp = '0'] = /^([+-]?)(\d*)(?:\.(\d*))?(?:e([+-]?\d+))?$/i.exec(text);
  let lhs = BigInt(whole + fraction || '0') * (sign === '-' ? -1n : 1n), e10 = Number(exp) - fraction.length;
  let m = mid, e2 = 0;
  while (!Number.isInteger(m)) { m *= 2; --e2; }
  let rhs = BigInt(m);
  if (e10 >= 0) lhs *= 10n ** BigInt(e10); else rhs *= 10n ** BigInt(-e10);
  if (e2 >= 0) rhs *= 2n ** BigInt(e2); else lhs *= 2n ** BigInt(-e2);
  const order = lhs > rhs ? 1 : lhs < rhs ? -1 : 0;
  if (order === 0) return (bitsOf & 1) === 0 ? f : other;
  return (order > 0) === (other > f) ? other : f;
}

test('the module rounds numbers to binary32 as an exact reference does', () => {
  // Random digits at every scale, and halfway points between floats.
  let seed = 12345;
  const rnd = () => ((seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0) / 2 ** 32);
  const texts = [];
  for (let i = 0; i < 100000; ++i) {
    const digits = Array.from({ length: 1 + Math.floor(rnd() * 20) }, () => Math.floor(rnd() * 10)).join('');
    texts.push(`${digits.slice(0, 1)}.${digits.slice(1)}e${Math.floor(rnd() * 77) - 40}`);
    const f = Math.fround(rnd() * 10 ** (Math.floor(rnd() * 60) - 30));
    const g = new Float32Array([f]), u = new Uint32Array(g.buffer);
    u[0] += 1;
    texts.push(((f + g[0]) / 2).toPrecision(21).replace(/e\+?/, 'e'));
  }
  const r = readPrices(modules[0], `value\n${texts.join('\n')}\n`, { date: 'none' });
  for (let i = 0; i < texts.length; ++i) {
    if (bits(r.values[i]) !== bits(exactFloat32(texts[i]))) assert.fail(`${texts[i]}: ${r.values[i]}, not ${exactFloat32(texts[i])}`);
  }
});
