// One stream update through the package: VelocityStream and
// AccelerationStream, update(x) called once per bar over a random walk, at
// a few Lengths; the figure is ns per call, the median of a few runs. Also
// preview(x) and updateMany where the package has them.
//
//   node bench/js/stream.mjs [--bars N] [--runs N] [--package DIR]
//
// --package (or ZARN_JS_PACKAGE) times another build of the package, e.g.
// one made from an older commit, so that two can be compared on one machine.
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const { values } = parseArgs({
  options: {
    bars: { type: 'string', default: '200000' },
    runs: { type: 'string', default: '7' },
    package: { type: 'string', default: process.env.ZARN_JS_PACKAGE ?? path.join(root, 'build/wasm/js') },
  },
});
const bars = Number(values.bars), runs = Number(values.runs);
const { Zarn, VelocityStream, AccelerationStream } = await import(pathToFileURL(path.join(path.resolve(values.package), 'index.js')));

// The streams come from the module that Zarn.load() gave (before the engine
// they needed none: loading is harmless there).
await Zarn.load();

const x = new Float32Array(bars);
let seed = 12345, price = 100;
for (let i = 0; i < bars; ++i) {
  seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
  price += (seed / 2 ** 32 - 0.5) * 2;
  x[i] = price;
}

function median(a) {
  const s = [...a].sort((p, q) => p - q);
  return s[s.length >> 1];
}

// ns per bar of body(stream) over a new stream from make(), median of runs
// after one warm-up run.
function time(make, body) {
  const times = [];
  let sink = 0;
  for (let r = 0; r <= runs; ++r) {
    const stream = make();
    const start = process.hrtime.bigint();
    sink += body(stream);
    const ns = Number(process.hrtime.bigint() - start) / bars;
    if (r > 0) times.push(ns);
    stream.free?.();
  }
  if (Number.isNaN(sink)) throw new Error('no result');
  return median(times);
}

const update = (s) => {
  let last = 0;
  for (let i = 0; i < bars; ++i) last = s.update(x[i]);
  return last;
};
const preview = (s) => {
  let last = 0;
  for (let i = 0; i < bars; ++i) last = s.preview(x[i]);
  return last;
};
const many = (s) => s.updateMany(x).at(-1);

console.log(`stream calls, ${bars} bars, Smooth 3, ns per bar, median of ${runs} runs (Node ${process.versions.node}, ${values.package})\n`);
console.log('| stream | Length | update | preview | updateMany |');
console.log('|---|---:|---:|---:|---:|');
for (const [name, Stream] of [['VelocityStream', VelocityStream], ['AccelerationStream', AccelerationStream]]) {
  for (const length of [1, 2, 4, 14, 100]) {
    const make = () => new Stream(length, 3);
    // A preview looks at the bar after the ones fed: the stream has all of them.
    const fed = () => {
      const s = make();
      update(s);
      return s;
    };
    const has = make();
    const u = time(make, update);
    const p = typeof has.preview === 'function' ? time(fed, preview).toFixed(1) : '-';
    const m = typeof has.updateMany === 'function' ? time(make, many).toFixed(1) : '-';
    has.free?.();
    console.log(`| ${name} | ${length} | ${u.toFixed(1)} | ${p} | ${m} |`);
  }
}
