// Average velocity and average acceleration of price series, computed by the
// library's WebAssembly module with the same bits as the native library.
import { readModule } from '#read-module';

/** Bit pattern of the library's marker for a bar without a value. */
export const EMPTY_VALUE_BITS = 0x7f7fc99e;
/** The marker itself: 3.4e38 rounded to binary32 (not the largest float). */
export const EMPTY_VALUE = new Float32Array(new Uint32Array([EMPTY_VALUE_BITS]).buffer)[0];
/** Largest Length and Smooth accepted. */
export const MAX_LENGTH = 2 ** 30 - 1;
export const MAX_SMOOTH = 2 ** 31 - 1;

const GAP_POLICIES = ['skip', 'propagate', 'error'];
const SEEDS = ['value', 'empty'];

// (func (result v128) (i32x4.splat (i32.const 0))): valid only where the
// engine has SIMD128.
const SIMD_PROBE = new Uint8Array([
  0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 8, 1, 6, 0, 65, 0, 253, 17, 11,
]);

/** Whether this engine runs WebAssembly SIMD128. */
export function simdSupported() {
  return WebAssembly.validate(SIMD_PROBE);
}

function checkWhole(name, value, max) {
  if (typeof value !== 'number') {
    throw new TypeError(`zarn: ${name} must be a number, got ${typeof value}`);
  }
  if (!Number.isInteger(value) || value < 1 || value > max) {
    throw new RangeError(`zarn: ${name} must be a whole number in 1 ... ${max}, got ${value}`);
  }
  return value;
}

// Throws a TypeError for a key of options that `what` does not take.
function checkKeys(options, allowed, what) {
  for (const key of Object.keys(options)) {
    if (allowed.includes(key)) continue;
    if (key === 'seed' && what.includes('Acc')) {
      throw new TypeError(`zarn: ${what} has no option 'seed' (it is the velocity's seed bar; the acceleration has none)`);
    }
    throw new TypeError(`zarn: unknown option '${key}' for ${what} (it takes ${allowed.join(', ')})`);
  }
}

const VEL_OPTIONS = ['empty', 'gaps', 'seed'];
const ACC_OPTIONS = ['empty', 'gaps'];

function checkOptions(options, allowed, what) {
  if (options === undefined) return { empty: NaN, gaps: 'skip', seed: 'value' };
  if (options === null || typeof options !== 'object') {
    throw new TypeError('zarn: options must be an object');
  }
  checkKeys(options, allowed, what);
  const { empty = NaN, gaps = 'skip', seed = 'value' } = options;
  if (empty !== null && typeof empty !== 'number') {
    throw new TypeError('zarn: options.empty must be a number or null (the raw marker)');
  }
  if (!GAP_POLICIES.includes(gaps)) {
    throw new RangeError(`zarn: options.gaps must be one of ${GAP_POLICIES.join(', ')}, got ${String(gaps)}`);
  }
  if (!SEEDS.includes(seed)) {
    throw new RangeError(`zarn: options.seed must be one of ${SEEDS.join(', ')}, got ${String(seed)}`);
  }
  return { empty: empty === null ? EMPTY_VALUE : empty, gaps, seed };
}

// The series as binary32, each value rounded to nearest.
function toFloat32(values) {
  if (values instanceof Float32Array) return values;
  if (values instanceof Float64Array) return new Float32Array(values);
  if (Array.isArray(values)) {
    for (let i = 0; i < values.length; ++i) {
      if (typeof values[i] !== 'number') {
        throw new TypeError(`zarn: values[${i}] must be a number, got ${typeof values[i]}`);
      }
    }
    return new Float32Array(values);
  }
  throw new TypeError('zarn: values must be a Float32Array, a Float64Array or an array of numbers');
}

function gapError(index) {
  return new RangeError(`zarn: values[${index}] is NaN, a gap (gaps: 'error')`);
}

class Module {
  constructor(instance, kernel) {
    const e = instance.exports;
    this.kernel = kernel;
    this.memory = e.memory;
    this.malloc = e.malloc;
    this.free = e.free;
    this.findNan = e.zarn_find_nan;
    this.fns = { vel: e.Zarn_Avg_Vel, acc: e.Zarn_Avg_Acc };
    if (e._initialize) e._initialize();
  }

  // body(input, output) with two arrays of count floats in the module's
  // memory, their addresses; freed after it, also when it throws.
  withArrays(count, body) {
    // wasm32 addresses 4 GiB: the two arrays alone would not fit.
    if (count >= 2 ** 29) throw new RangeError(`zarn: a series of ${count} values does not fit the module's memory`);
    const bytes = count * 4;
    // Both arrays in one block: the module's memory grows once, by what the
    // call needs, or not at all when it cannot grow that far. Never by the
    // input alone for a call then refused: a memory never shrinks.
    // Addresses past 2 GiB come back as negative i32s: unsigned again.
    const input = this.malloc(2 * bytes) >>> 0;
    if (input === 0) throw new RangeError(`zarn: no memory for a series of ${count} values`);
    try {
      return body(input, input + bytes);
    } finally {
      this.free(input);
    }
  }

  // The values of the module's memory at address, count of them: a new view
  // after every call, which may have grown the memory.
  view(address, count) {
    return new Float32Array(this.memory.buffer, address, count);
  }

  // fn over x into a new array, markers as the library writes them.
  run(fn, x, length, smooth) {
    const n = x.length, out = new Float32Array(n);
    if (n === 0) return out;
    this.withArrays(n, (input, output) => {
      this.view(input, n).set(x);
      this.fns[fn](input, length, smooth, n, output);
      out.set(this.view(output, n));
    });
    return out;
  }

  // fn over x without its NaN bars (gaps), each result back on its bar and
  // the gap bars set to empty; with refuse, the first gap is an error
  // instead. The module finds the gaps in its copy of x (zarn_find_nan),
  // which is then packed in place stretch by stretch: without gaps this
  // costs a plain call and a scan, with a few a move of the stretches.
  // Returns the results and the number of gaps.
  runSkipping(fn, x, length, smooth, empty, refuse) {
    const n = x.length, out = new Float32Array(n);
    if (n === 0) return { out, gapCount: 0 };
    return this.withArrays(n, (input, output) => {
      const values = this.view(input, n);
      values.set(x);
      const gaps = [];
      for (let at = this.findNan(input, n); at < n; at += 1 + this.findNan(input + 4 * (at + 1), n - at - 1)) {
        if (refuse) throw gapError(at);
        gaps.push(at);
      }
      const kept = n - gaps.length;
      if (gaps.length > 0) {
        stretches(gaps, n, (from, to, packed) => {
          if (packed === from) return;
          if (to - from >= SHORT_STRETCH) values.copyWithin(packed, from, to);
          else for (let i = from; i < to; ++i) values[i - (from - packed)] = values[i];
        });
      }
      if (kept > 0) this.fns[fn](input, length, smooth, kept, output);
      const results = this.view(output, kept);
      if (gaps.length === 0) {
        out.set(results);
      } else {
        stretches(gaps, n, (from, to, packed) => {
          if (to - from >= SHORT_STRETCH) out.set(results.subarray(packed, packed + to - from), from);
          else for (let i = from; i < to; ++i) out[i] = results[i - (from - packed)];
        });
        for (const gap of gaps) out[gap] = empty;
      }
      return { out, gapCount: gaps.length };
    });
  }
}

// Below this many values a stretch is copied value by value, from it on in
// one call: many short stretches are quicker in a loop.
const SHORT_STRETCH = 64;

// each(from, to, packed) for every stretch from ... to-1 between gaps
// (ascending indices in 0 ... n-1), packed its start once the gaps before
// it are left out.
function stretches(gaps, n, each) {
  let at = 0, packed = 0;
  for (let g = 0; g <= gaps.length; ++g) {
    const gap = g < gaps.length ? gaps[g] : n;
    if (gap > at) each(at, gap, packed);
    packed += gap - at;
    at = gap + 1;
  }
}

// The first bar of each indicator with a value; seed 'empty' hides the
// velocity's unscaled seed.
const FIRST = {
  vel: (length, seed) => (seed === 'empty' ? length + 1 : length),
  acc: (length) => 2 * length + 1,
};

// Whether a module's bytes declare a v128 value (a parameter, result or
// local): the SIMD128 module does, the scalar one does not.
function declaresV128(source) {
  const b = source instanceof ArrayBuffer ? new Uint8Array(source)
    : new Uint8Array(source.buffer, source.byteOffset, source.byteLength);
  let p = 8;
  const leb = () => {
    let value = 0, shift = 0, byte;
    do {
      byte = b[p++];
      value += (byte & 0x7f) * 2 ** shift;
      shift += 7;
    } while (byte & 0x80 && p < b.length);
    return value;
  };
  const V128 = 0x7b;
  while (p < b.length) {
    const id = b[p++], size = leb(), end = p + size;
    if (id === 1) {
      for (let types = leb(); types > 0; --types) {
        ++p; // 0x60, a function type
        for (let params = leb(); params > 0; --params) if (b[p++] === V128) return true;
        for (let results = leb(); results > 0; --results) if (b[p++] === V128) return true;
      }
    } else if (id === 10) {
      for (let bodies = leb(); bodies > 0; --bodies) {
        const bodySize = leb(), bodyEnd = p + bodySize;
        for (let groups = leb(); groups > 0; --groups) {
          leb();
          if (b[p++] === V128) return true;
        }
        p = bodyEnd;
      }
    }
    p = end;
  }
  return false;
}

const LOAD_OPTIONS = ['simd', 'baseUrl', 'source'];

// Where the module is: literal URLs beside this file, which bundlers that
// follow new URL(..., import.meta.url) copy into their output.
function moduleUrl(simd, baseUrl) {
  if (baseUrl !== undefined) return new URL(simd ? 'zarn-simd.wasm' : 'zarn.wasm', baseUrl);
  return simd ? new URL('./zarn-simd.wasm', import.meta.url) : new URL('./zarn.wasm', import.meta.url);
}

/** The library, loaded: `const zarn = await Zarn.load()`. */
export class Zarn {
  #module;

  constructor(module) {
    this.#module = module;
  }

  /**
   * Loads the SIMD128 module where the engine supports it, else the scalar
   * one. options.simd forces the choice; options.baseUrl is the folder of
   * zarn.wasm and zarn-simd.wasm (by default this file's); options.source
   * gives the module's bytes (or a compiled WebAssembly.Module) directly.
   */
  static async load(options = {}) {
    if (options === null || typeof options !== 'object') {
      throw new TypeError('zarn: load options must be an object');
    }
    checkKeys(options, LOAD_OPTIONS, 'Zarn.load');
    const { simd, baseUrl, source } = options;
    if (simd !== undefined && typeof simd !== 'boolean') throw new TypeError('zarn: options.simd must be true or false');
    if (simd && !simdSupported()) throw new Error('zarn: this engine has no WebAssembly SIMD128');
    let compiled, kernel;
    if (source instanceof WebAssembly.Module) {
      // Its bytes are gone: what it is must be said.
      if (simd === undefined) throw new TypeError('zarn: with a compiled WebAssembly.Module as source, say which one it is (simd: true or false)');
      compiled = source;
      kernel = simd ? 'simd128' : 'scalar';
    } else {
      let bytes = source;
      if (bytes === undefined) {
        const url = moduleUrl(simd ?? simdSupported(), baseUrl);
        bytes = await readModule(url);
        const head = new Uint8Array(bytes instanceof ArrayBuffer ? bytes : bytes.buffer, bytes.byteOffset ?? 0, Math.min(4, bytes.byteLength));
        if (String.fromCharCode(...head) !== '\0asm') {
          // A server's fallback page, typically: vite's dev server serves
          // index.html for a module its dependency pre-bundling moved.
          throw new Error(`zarn: ${url} is not a WebAssembly module (it starts ${JSON.stringify(String.fromCharCode(...head))}); ` +
            "with vite's dev server, add optimizeDeps: { exclude: ['zarn'] } to the config");
        }
      } else if (!(bytes instanceof ArrayBuffer || ArrayBuffer.isView(bytes))) {
        throw new TypeError('zarn: options.source must be an ArrayBuffer, a typed array or a WebAssembly.Module');
      }
      kernel = declaresV128(bytes) ? 'simd128' : 'scalar';
      if (simd !== undefined && simd !== (kernel === 'simd128')) {
        throw new Error(`zarn: simd: ${simd} was asked, but the source is the ${kernel} module`);
      }
      compiled = await WebAssembly.compile(bytes);
    }
    const instance = await WebAssembly.instantiate(compiled, {});
    return new Zarn(new Module(instance, kernel));
  }

  /** 'simd128' or 'scalar': the module this instance runs. */
  get kernel() {
    return this.#module.kernel;
  }

  /** Bytes of the module's memory (it grows to the largest series seen, never beyond). */
  get memoryBytes() {
    return this.#module.memory.buffer.byteLength;
  }

  /** Average velocity of values, one result per bar. */
  avgVel(values, length, smooth, options) {
    return this.#compute('vel', values, length, smooth, checkOptions(options, VEL_OPTIONS, 'avgVel'));
  }

  /** Average acceleration of values, one result per bar. */
  avgAcc(values, length, smooth, options) {
    return this.#compute('acc', values, length, smooth, checkOptions(options, ACC_OPTIONS, 'avgAcc'));
  }

  #compute(fn, values, length, smooth, { empty, gaps, seed }) {
    const x = toFloat32(values);
    checkWhole('length', length, MAX_LENGTH);
    checkWhole('smooth', smooth, MAX_SMOOTH);
    const first = FIRST[fn](length, seed);
    if (gaps === 'propagate') {
      const out = this.#module.run(fn, x, length, smooth);
      out.fill(empty, 0, Math.min(first, out.length));
      return out;
    }
    const { out, gapCount } = this.#module.runSkipping(fn, x, length, smooth, empty, gaps === 'error');
    if (gapCount === 0) {
      out.fill(empty, 0, Math.min(first, out.length));
      return out;
    }
    // Skip: the first `first` bars that have a value get none either.
    for (let i = 0, seen = 0; i < out.length && seen < first; ++i) {
      if (x[i] === x[i]) {
        out[i] = empty;
        ++seen;
      }
    }
    return out;
  }
}

/** Loads the library (see Zarn.load). */
export function load(options) {
  return Zarn.load(options);
}

const f32 = Math.fround;

// The mean slope of the newest of the last length + 1 values, in binary32:
// each operation rounded, the look-backs summed from the nearest out.
class Window {
  constructor(length) {
    this.length = length;
    this.lengthF = f32(length); // past 2^24 the divisors are their binary32 values
    // Grown as values come, to length + 1 at most: a long look-back costs
    // memory only once a series is that long.
    this.values = new Float32Array(Math.min(length + 1, 64));
    this.head = 0; // where the next value goes; the newest is just before it
  }

  push(v) {
    if (this.head === this.values.length && this.head <= this.length) {
      const grown = new Float32Array(Math.min(this.length + 1, 2 * this.values.length));
      grown.set(this.values);
      this.values = grown;
    }
    this.values[this.head] = v;
    this.head = this.head === this.length ? 0 : this.head + 1;
  }

  slope() {
    const newest = this.head === 0 ? this.length : this.head - 1;
    const xj = this.values[newest];
    let s = 0;
    for (let k = 1, i = newest; k <= this.length; ++k) {
      i = i === 0 ? this.length : i - 1;
      s = f32(f32(f32(xj - this.values[i]) / f32(k)) + s);
    }
    return f32(s / this.lengthF);
  }
}

class Stream {
  #seen = 0;
  #bar = 0;

  constructor(length, smooth, options, allowed, what) {
    this.length = checkWhole('length', length, MAX_LENGTH);
    this.smooth = checkWhole('smooth', smooth, MAX_SMOOTH);
    Object.assign(this, checkOptions(options, allowed, what));
    this.alpha = f32(2 / f32(f32(smooth) + 1));
  }

  /** The result for the next bar, with the bits the batch call gives it. */
  update(value) {
    if (typeof value !== 'number') throw new TypeError(`zarn: update needs a number, got ${typeof value}`);
    const bar = this.#bar++;
    const v = f32(value);
    if (Number.isNaN(v) && this.gaps !== 'propagate') {
      if (this.gaps === 'error') throw gapError(bar);
      return this.empty;
    }
    const r = this.step(v, this.#seen++);
    return r === undefined ? this.empty : r;
  }

  // One EMA step of e toward slope.
  smoothStep(slope, e) {
    const t1 = f32(slope * this.alpha);
    const t2 = f32(1 - this.alpha);
    return f32(t1 + f32(t2 * e));
  }
}

/** Average velocity one bar at a time: update(x) gives avgVel's value for that bar. */
export class VelocityStream extends Stream {
  #window;
  #e = 0;

  constructor(length, smooth, options) {
    super(length, smooth, options, VEL_OPTIONS, 'VelocityStream');
    this.#window = new Window(length);
  }

  step(v, j) {
    this.#window.push(v);
    if (j < this.length) return undefined;
    const slope = this.#window.slope();
    if (j === this.length) {
      this.#e = slope; // the seed, neither smoothed nor scaled
      return this.seed === 'empty' ? undefined : slope;
    }
    this.#e = this.smoothStep(slope, this.#e);
    return f32(f32(f32(100 * this.#e) / f32(this.length)) * 2);
  }
}

/** Average acceleration one bar at a time: update(x) gives avgAcc's value for that bar. */
export class AccelerationStream extends Stream {
  #input;
  #velocity;
  #e = 0;

  constructor(length, smooth, options) {
    super(length, smooth, options, ACC_OPTIONS, 'AccelerationStream');
    this.#input = new Window(length);
    this.#velocity = new Window(length);
  }

  step(v, j) {
    this.#input.push(v);
    if (j < this.length) return undefined;
    const slope = this.#input.slope();
    this.#e = j === this.length ? slope : this.smoothStep(slope, this.#e);
    this.#velocity.push(this.#e);
    if (j <= 2 * this.length) return undefined;
    return f32(100 * this.#velocity.slope());
  }
}
