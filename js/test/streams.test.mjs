// The package's streams, the engine's in the module: the shared stream
// table, the shared saved states, save and load and their refusals, freeing
// (by hand and by the collector) and memory at the largest Length.
// Runs on the package as built: ZARN_JS_PACKAGE or build/wasm/js.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { fileURLToPath, pathToFileURL } from 'node:url';
import path from 'node:path';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const packageDir = process.env.ZARN_JS_PACKAGE ?? path.join(root, 'build/wasm/js');
const packageIndex = pathToFileURL(path.join(packageDir, 'index.js')).href;
const { Zarn, VelocityStream, AccelerationStream, EMPTY_VALUE, MAX_LENGTH, simdSupported } = await import(packageIndex);
const { bitsOf } = await import('./support.mjs');

const modules = [await Zarn.load({ simd: false })];
if (simdSupported()) modules.push(await Zarn.load({ simd: true }));

const hex = (v) => bitsOf(v).toString(16).padStart(8, '0');
const fromHex = (h) => new Float32Array(new Uint32Array([parseInt(h, 16)]).buffer)[0];
const Streams = { velocity: VelocityStream, acceleration: AccelerationStream };

function csv(file) {
  const [header, ...rows] = readFileSync(path.join(root, file), 'utf8').trim().split(/\r?\n/);
  const names = header.split(',');
  return rows.map((row) => Object.fromEntries(row.split(',').map((v, i) => [names[i], v])));
}

// tests/data/streams.csv: `new` rows start a case, the rows after it are
// its ops on that stream (the stream's empty is the raw marker, so every
// expected value is bits).
function tableCases() {
  const cases = [];
  for (const row of csv('tests/data/streams.csv')) {
    if (row.op === 'new') cases.push({ settings: row, ops: [] });
    else cases.at(-1).ops.push(row);
  }
  return cases;
}

// One case's ops on a stream in the module of zarn. A driver feeds a bar:
// 'update' by update(x), whose number carries a NaN's bits no further than
// NaN-ness; 'updateMany' by updateMany() of one value, a Float32Array from
// the module's memory with every bit.
function runCase({ settings, ops }, zarn, driver) {
  const Stream = Streams[settings.kind];
  const options = { gaps: settings.gaps, empty: null };
  if (settings.kind === 'velocity') options.seed = settings.seed;
  let stream = new Stream(Number(settings.length), Number(settings.smooth), options, zarn);
  const where = (row) => `${driver}, ${zarn.kernel}, case ${row.case} (${settings.kind} ${settings.length}/${settings.smooth}, ${settings.gaps}): ${row.op} ${row.input}`;
  for (const row of ops) {
    if (row.op === 'roundtrip') {
      const bytes = stream.save();
      assert.ok(bytes instanceof Uint8Array, where(row));
      stream.free();
      stream = Stream.load(bytes, zarn);
      continue;
    }
    if (row.op === 'reset') {
      stream.reset();
      continue;
    }
    const x = fromHex(row.input);
    const call = row.op === 'preview' ? () => stream.preview(x)
      : driver === 'update' ? () => stream.update(x)
        : () => stream.updateMany(new Float32Array(new Uint32Array([parseInt(row.input, 16)]).buffer))[0];
    if (row.expected === 'gap') {
      assert.throws(call, { name: 'RangeError', code: 'ZARN_E_GAP' }, where(row));
      continue;
    }
    const got = call();
    const exact = row.op === 'update' && driver === 'updateMany';
    if (exact || !Number.isNaN(fromHex(row.expected))) assert.equal(hex(got), row.expected, where(row));
    else assert.ok(Number.isNaN(got), `${where(row)}: ${got} is not NaN`);
  }
  stream.free();
}

describe('the stream table (tests/data/streams.csv)', () => {
  const cases = tableCases();
  for (const driver of ['update', 'updateMany']) {
    test(`every row, fed by ${driver}`, () => {
      for (const zarn of modules) for (const c of cases) runCase(c, zarn, driver);
    });
  }
});

// tests/data/saved_states: states the engine saved, which every binding
// loads, and the bars that follow them.
describe('the shared saved states', () => {
  const next = csv('tests/data/saved_states/next.csv');
  for (const [file, Stream] of [['velocity.bin', VelocityStream], ['acceleration.bin', AccelerationStream]]) {
    test(file, () => {
      const bytes = new Uint8Array(readFileSync(path.join(root, 'tests/data/saved_states', file)));
      const stream = Stream.load(bytes);
      assert.deepEqual([stream.length, stream.smooth, stream.gaps, stream.seed, bitsOf(stream.empty)],
        [5, 3, 'skip', 'value', bitsOf(EMPTY_VALUE)]);
      // Saved again, the same bytes: one format for every binding.
      assert.deepEqual(stream.save(), bytes);
      const rows = next.filter((r) => r.file === file);
      assert.equal(rows.length, 20);
      for (const [i, { input, expected }] of rows.entries()) {
        assert.equal(hex(stream.preview(fromHex(input))), expected, `${file} bar ${i}: preview`);
        assert.equal(hex(stream.update(fromHex(input))), expected, `${file} bar ${i}`);
      }
      stream.free();
    });
  }
});

// FNV-1a 32 of the bytes, the format's checksum (its last 4 bytes).
function withChecksum(bytes) {
  let h = 0x811c9dc5;
  for (let i = 0; i < bytes.length - 4; ++i) h = Math.imul(h ^ bytes[i], 0x01000193) >>> 0;
  new DataView(bytes.buffer, bytes.byteOffset).setUint32(bytes.length - 4, h, true);
  return bytes;
}

test('load refuses what is not a state of its own kind, saying why', () => {
  const velocity = new VelocityStream(3, 2);
  velocity.updateMany([1, 2, 3, 4, 5]);
  const saved = velocity.save();
  const acceleration = new AccelerationStream(3, 2).save();
  const altered = saved.slice();
  altered[44] ^= 1;
  const newer = saved.slice();
  newer[8] = 2; // the format version, little-endian u32 at 8
  const detached = saved.slice();
  structuredClone(detached.buffer, { transfer: [detached.buffer] });
  const cases = [
    ['truncated', () => VelocityStream.load(saved.subarray(0, saved.length - 1)), TypeError, 'ZARN_E_STATE', /VelocityStream\.load: saved state/],
    ['empty', () => VelocityStream.load(new Uint8Array(0)), TypeError, 'ZARN_E_STATE', /too short/],
    ['foreign', () => VelocityStream.load(new TextEncoder().encode('not a state '.repeat(10))), TypeError, 'ZARN_E_STATE', /no ZARNSTRM header/],
    ['one bit altered', () => VelocityStream.load(altered), TypeError, 'ZARN_E_STATE', /checksum mismatch/],
    ['a newer format', () => VelocityStream.load(withChecksum(newer)), TypeError, 'ZARN_E_VERSION', /format version 2 is newer/],
    ['the other kind', () => VelocityStream.load(acceleration), TypeError, undefined, /the bytes are AccelerationStream's state/],
    ['the other kind', () => AccelerationStream.load(saved), TypeError, undefined, /the bytes are VelocityStream's state/],
    ['not bytes', () => VelocityStream.load('ZARNSTRM'), TypeError, undefined, /bytes must be a Uint8Array/],
    ['detached', () => VelocityStream.load(detached), TypeError, undefined, /detached ArrayBuffer/],
  ];
  for (const [why, call, type, code, message] of cases) {
    assert.throws(call, (e) => e instanceof type && e.code === code && message.test(e.message), why);
  }
  // Any typed array or ArrayBuffer over the bytes is taken.
  for (const bytes of [saved.buffer, new DataView(saved.buffer), Uint8Array.from(saved)]) {
    const loaded = VelocityStream.load(bytes);
    assert.equal(loaded.update(6), velocity.update(6));
    loaded.free();
    velocity.reset();
    velocity.updateMany([1, 2, 3, 4, 5]);
  }
  velocity.free();
});

test('a state saved in one module loads in the other, mid-series', { skip: modules.length < 2 && 'no SIMD128 here' }, () => {
  const [scalar, simd] = modules;
  const x = Float32Array.from({ length: 60 }, (_, i) => 100 + Math.sin(i / 3) * 5);
  for (const Stream of [VelocityStream, AccelerationStream]) {
    const whole = new Stream(7, 4, { gaps: 'error' }, scalar).updateMany(x);
    const first = new Stream(7, 4, { gaps: 'error' }, scalar);
    first.updateMany(x.subarray(0, 25));
    const second = Stream.load(first.save(), simd);
    assert.deepEqual(Array.from(second.updateMany(x.subarray(25)), bitsOf), Array.from(whole.subarray(25), bitsOf), Stream.name);
    first.free();
    second.free();
  }
});

test('a freed stream refuses every call with a TypeError; freeing again is harmless', () => {
  for (const Stream of [VelocityStream, AccelerationStream]) {
    for (const release of [(s) => s.free(), (s) => s.dispose(), (s) => s[Symbol.dispose]()]) {
      const stream = new Stream(2, 3);
      stream.update(1);
      release(stream);
      for (const call of [() => stream.update(1), () => stream.preview(1), () => stream.updateMany([1]), () => stream.reset(), () => stream.save()]) {
        assert.throws(call, { name: 'TypeError', message: /the stream has been freed/ }, `${Stream.name}: ${call}`);
      }
      stream.free();
      assert.equal(stream.length, 2, 'the settings stay readable');
    }
  }
});

test('updateMany refuses a gap under gaps: error before feeding any bar', () => {
  const stream = new VelocityStream(2, 1, { gaps: 'error', empty: null });
  stream.updateMany([1, 2]);
  assert.throws(() => stream.updateMany([3, 4, NaN, 5]), { name: 'RangeError', code: 'ZARN_E_GAP', index: 4, message: /updateMany: gap \(NaN\) at bar 4 of the stream/ });
  // Nothing of the refused call was fed: bar 2 is still the seed bar.
  assert.deepEqual(Array.from(stream.updateMany([3])), [1]);
  const gone = new Float32Array(4);
  structuredClone(gone.buffer, { transfer: [gone.buffer] });
  assert.throws(() => stream.updateMany(gone), { name: 'TypeError', message: /values is a view of a detached ArrayBuffer/ });
  stream.free();
});

// 3 (Length + 1) floats up front would be 12 GiB, beyond wasm32's 4 GiB:
// the engine's windows grow with the bars fed.
test('a stream at Length 2^30 - 1 fed 1,000 bars takes a few kilobytes of the module', async () => {
  for (const simd of modules.map((m) => m.kernel === 'simd128')) {
    const zarn = await Zarn.load({ simd }); // fresh: a memory never shrinks
    const before = zarn.memoryBytes;
    const x = Float64Array.from({ length: 1000 }, (_, i) => 100 + (i % 17));
    for (const Stream of [VelocityStream, AccelerationStream]) {
      const stream = new Stream(MAX_LENGTH, 3, undefined, zarn);
      for (const v of x) assert.ok(Number.isNaN(stream.update(v)));
      assert.ok(Number.isNaN(stream.preview(1)));
      assert.ok(stream.save().length < 12_000, 'its saved state holds the 1,000 values');
      stream.free();
    }
    assert.ok(zarn.memoryBytes - before <= 2 ** 20, `${zarn.kernel}: memory grew from ${before} to ${zarn.memoryBytes} bytes`);
    // MAX_LENGTH is the engine's limit.
    assert.throws(() => new VelocityStream(MAX_LENGTH + 1, 3, undefined, zarn), { name: 'RangeError', code: 'ZARN_E_ARGUMENT', message: /length 1073741824 is outside 1 \.\.\. 1073741823/ });
  }
});

// A child Node with the collector at hand (--expose-gc): the script's last
// line is the module's memory in bytes.
function childMemory(script) {
  const out = execFileSync(process.execPath, ['--expose-gc', '--input-type=module', '-e', script], { encoding: 'utf8' });
  return Number(out.trim().split('\n').at(-1));
}

test('streams freed by hand, or dropped and collected, give their memory back', () => {
  // Each stream at Length 4 x 10^5 fed as many bars (no slope yet: quick)
  // holds about 2 MB of the module; 40 of them kept would be 80 MB.
  const script = (release) => `
    import { Zarn, VelocityStream } from ${JSON.stringify(packageIndex)};
    const zarn = await Zarn.load();
    const x = Float32Array.from({ length: 400000 }, (_, i) => 100 + (i % 13));
    for (let i = 0; i < 40; ++i) {
      const stream = new VelocityStream(400000, 3, undefined, zarn);
      stream.updateMany(x);
      ${release}
    }
    console.log(zarn.memoryBytes);`;
  const freed = childMemory(script('stream.free();'));
  assert.ok(freed < 8 * 2 ** 20, `freed by hand: ${freed} bytes`);
  const collected = childMemory(script('if (i % 4 === 3) { globalThis.gc(); await new Promise((r) => setTimeout(r, 10)); }'));
  assert.ok(collected < 32 * 2 ** 20, `dropped and collected: ${collected} bytes`);
});

test('under Node a stream made before any Zarn.load() takes the package\'s own module', () => {
  const out = execFileSync(process.execPath, ['--input-type=module', '-e', `
    import { VelocityStream, Zarn } from ${JSON.stringify(packageIndex)};
    const stream = new VelocityStream(1, 1);
    const values = [0, 1, 4, 9].map((x) => stream.update(x));
    const zarn = await Zarn.load();
    console.log(JSON.stringify(values));
    console.log(JSON.stringify(Array.from(zarn.avgVel([0, 1, 4, 9], 1, 1))));`], { encoding: 'utf8' });
  const [streamed, batch] = out.trim().split('\n').map((l) => JSON.parse(l.replace(/null/g, '"NaN"')));
  assert.deepEqual(streamed, batch);
  assert.deepEqual(streamed, ['NaN', 1, 600, 1000]);
});
