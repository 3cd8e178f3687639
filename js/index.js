// Average velocity and average acceleration of price series, computed by the
// library's WebAssembly module with the same bits as the native library.
//
// The module holds the library's engine (include/zarn_engine.h): the batch
// calls under the gap policies, the streams, their saved states and every
// check of Length and Smooth are its calls. This file moves values in and out
// of the module's memory, turns option names into the engine's codes and the
// engine's statuses into TypeError and RangeError.
import { readModule, readModuleSync, resolveBaseUrl } from '#read-module';
import { readPrices } from './prices.js';

export { PriceFileError } from './prices.js';

/** Bit pattern of the library's marker for a bar without a value. */
export const EMPTY_VALUE_BITS = 0x7f7fc99e;
/** The marker itself: 3.4e38 rounded to binary32 (not the largest float). */
export const EMPTY_VALUE = new Float32Array(new Uint32Array([EMPTY_VALUE_BITS]).buffer)[0];
/** Largest Length and Smooth accepted (ZARN_MAX_LENGTH and ZARN_MAX_SMOOTH of zarn.h; the engine checks them). */
export const MAX_LENGTH = 2 ** 30 - 1;
export const MAX_SMOOTH = 2 ** 31 - 1;

// The engine's codes (zarn_engine.h).
const KIND = { vel: 0, acc: 1 };
const GAPS = { skip: 1, propagate: 0, error: 2 };
const SEEDS = { value: 0, empty: 1 };
const GAP_NAMES = ['propagate', 'skip', 'error'];
const SEED_NAMES = ['value', 'empty'];
const STATUS = ['ZARN_OK', 'ZARN_E_ARGUMENT', 'ZARN_E_GAP', 'ZARN_E_MEMORY', 'ZARN_E_BUSY', 'ZARN_E_STATE', 'ZARN_E_VERSION',
  'ZARN_E_INTERRUPTED'];
const E_GAP = 2;
// The error each status becomes: a setting out of range, a refused gap and
// memory running out are RangeErrors (as a too large array is in
// JavaScript); bytes that are no stream's state, or a newer one's, are
// TypeErrors; a busy stream cannot happen here (see Stream), nor an
// interrupted call (the package makes none that a host can stop).
const ERROR_TYPES = [Error, RangeError, RangeError, RangeError, Error, TypeError, TypeError, Error];

// (func (result v128) (i32x4.splat (i32.const 0))): valid only where the
// engine has SIMD128.
const SIMD_PROBE = new Uint8Array([
  0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 8, 1, 6, 0, 65, 0, 253, 17, 11,
]);

/** Whether this engine runs WebAssembly SIMD128. */
export function simdSupported() {
  return WebAssembly.validate(SIMD_PROBE);
}

// A whole number for one of the engine's int parameters: what a wasm i32
// cannot carry is refused here (a wasm call would truncate 2.5 and wrap
// 2^32 + 1); the range of the value is the engine's to check.
function toInt(name, value) {
  if (typeof value !== 'number') {
    throw new TypeError(`zarn: ${name} must be a number, got ${typeof value}`);
  }
  if (!Number.isInteger(value) || value < -(2 ** 31) || value >= 2 ** 31) {
    throw new RangeError(`zarn: ${name} must be a whole number (a 32-bit int), got ${value}`);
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

// The options as the engine's arguments: { empty, gaps, seed } codes.
function checkOptions(options, allowed, what) {
  if (options === undefined) return { empty: NaN, gaps: GAPS.skip, seed: SEEDS.value };
  if (options === null || typeof options !== 'object') {
    throw new TypeError('zarn: options must be an object');
  }
  checkKeys(options, allowed, what);
  const { empty = NaN, gaps = 'skip', seed = 'value' } = options;
  if (empty !== null && typeof empty !== 'number') {
    throw new TypeError('zarn: options.empty must be a number or null (the raw marker)');
  }
  if (!Object.hasOwn(GAPS, gaps)) {
    throw new RangeError(`zarn: options.gaps must be one of ${Object.keys(GAPS).join(', ')}, got ${String(gaps)}`);
  }
  if (!Object.hasOwn(SEEDS, seed)) {
    throw new RangeError(`zarn: options.seed must be one of ${Object.keys(SEEDS).join(', ')}, got ${String(seed)}`);
  }
  return { empty: empty === null ? EMPTY_VALUE : empty, gaps: GAPS[gaps], seed: SEEDS[seed] };
}

// SharedArrayBuffer is missing where cross-origin isolation is off.
const SharedArrayBufferType = globalThis.SharedArrayBuffer ?? class {};

// A view over a detached buffer (transferred to a worker, or a wasm memory
// that grew) reads as empty: refused, rather than taken as no values.
function checkAttached(view, name) {
  if (view.byteLength !== 0 || view.buffer instanceof SharedArrayBufferType) return;
  const buffer = view.buffer;
  let detached = buffer.detached;
  if (detached === undefined) {
    try {
      new Uint8Array(buffer, 0, 0);
      detached = false;
    } catch {
      detached = true;
    }
  }
  if (detached) throw new TypeError(`zarn: ${name} is a view of a detached ArrayBuffer (transferred, or the memory it was in grew)`);
}

// The series as binary32, each value rounded to nearest.
function toFloat32(values, name = 'values') {
  if (values instanceof Float32Array || values instanceof Float64Array) {
    checkAttached(values, name);
    return values instanceof Float32Array ? values : new Float32Array(values);
  }
  if (Array.isArray(values)) {
    for (let i = 0; i < values.length; ++i) {
      if (typeof values[i] !== 'number') {
        throw new TypeError(`zarn: ${name}[${i}] must be a number, got ${typeof values[i]}`);
      }
    }
    return new Float32Array(values);
  }
  throw new TypeError(`zarn: ${name} must be a Float32Array, a Float64Array or an array of numbers`);
}

// Saved bytes as a Uint8Array over them.
function toBytes(bytes, what) {
  if (bytes instanceof ArrayBuffer || bytes instanceof SharedArrayBufferType) return new Uint8Array(bytes);
  if (ArrayBuffer.isView(bytes)) {
    checkAttached(bytes, 'bytes');
    return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  }
  throw new TypeError(`zarn: ${what}: bytes must be a Uint8Array (what save() gives), another typed array or an ArrayBuffer`);
}

// One instance of a module and the engine's calls through it.
class Module {
  constructor(instance) {
    const e = instance.exports;
    if (e._initialize) e._initialize();
    this.e = e;
    this.memory = e.memory;
    // What the calls write besides arrays: a value, a handle, a size, a
    // stream's zarn_stream_info (48 bytes).
    this.scratch = e.malloc(64) >>> 0;
    if (this.scratch === 0) throw new RangeError('zarn: no memory in the module');
    this.outIndex = this.scratch >>> 2;
    this.refresh();
    this.streamUpdate = e.zarn_stream_update;
    this.streamPreview = e.zarn_stream_preview;
    this.kernel = this.string(e.zarn_kernel_name());
  }

  // Views of the whole memory, new after a call that grew it (which detaches
  // the old ones: they read as empty).
  refresh() {
    this.f32 = new Float32Array(this.memory.buffer);
    this.u32 = new Uint32Array(this.memory.buffer);
    this.u8 = new Uint8Array(this.memory.buffer);
    return this.f32;
  }

  views() {
    if (this.u8.length === 0) this.refresh();
    return this;
  }

  // The float a call wrote to the scratch area.
  out() {
    const v = this.f32[this.outIndex];
    return v !== undefined ? v : this.refresh()[this.outIndex];
  }

  string(address) {
    const u8 = this.views().u8;
    let end = address >>> 0;
    while (u8[end] !== 0) ++end;
    return String.fromCharCode(...u8.subarray(address >>> 0, end));
  }

  // The error of a failed call: the engine's status and text, `what` the
  // package's function.
  error(status, what) {
    const Type = ERROR_TYPES[status] ?? Error;
    const error = new Type(`zarn: ${what}: ${this.string(this.e.zarn_last_error())}`);
    error.code = STATUS[status] ?? `status ${status}`;
    if (status === E_GAP) error.index = Number(this.e.zarn_last_error_index());
    return error;
  }

  check(status, what) {
    if (status !== 0) throw this.error(status, what);
  }

  // Whether bytes more fit the module's memory, which then holds them: a
  // block of that size made and freed at once grows the memory in one step
  // or, when it cannot grow that far, not at all.
  fits(bytes) {
    if (bytes >= 2 ** 32) return false;
    const probe = this.e.malloc(bytes) >>> 0;
    if (probe !== 0) this.e.free(probe);
    return probe !== 0;
  }

  // body(addresses) with blocks of the given byte sizes in the module's
  // memory; freed after it, also when it throws. They are one allocation,
  // made once they and engineBytes more (what the engine allocates for the
  // call, and refuses it without) are known to fit: a call refused for want
  // of memory leaves the memory as it was, never grown by the first blocks
  // (a memory does not shrink).
  withBlocks(what, sizes, body, engineBytes = 0) {
    const offsets = [];
    let total = 0;
    for (const size of sizes) {
      offsets.push(total);
      total += Math.ceil(Math.max(size, 1) / 16) * 16;
    }
    // wasm32 addresses 4 GiB, and a call takes a size as 32 bits.
    if (total + engineBytes >= 2 ** 32) throw new RangeError(`zarn: ${what}: ${total + engineBytes} bytes do not fit the module's memory`);
    // A margin for the allocator's headers of the engine's blocks.
    if (engineBytes > 0 && !this.fits(total + engineBytes + 256)) {
      throw new RangeError(`zarn: ${what}: no memory for ${total + engineBytes} bytes in the module`);
    }
    // Addresses past 2 GiB come back as negative i32s: unsigned again.
    const base = this.e.malloc(total) >>> 0;
    if (base === 0) throw new RangeError(`zarn: ${what}: no memory for ${total} bytes in the module`);
    try {
      return body(offsets.map((offset) => base + offset));
    } finally {
      this.e.free(base);
    }
  }

  // What the engine allocates for a batch call that skips gaps, copies of
  // the series without them: perValue bytes a value. Counted only where x
  // has a gap once the worst case does not fit (the scan costs a pass).
  gapCopies(x, gaps, blockBytes, perValue) {
    if (gaps !== GAPS.skip) return 0;
    const bytes = perValue * x.length;
    return this.fits(blockBytes + bytes + 256) || x.some(Number.isNaN) ? bytes : 0;
  }

  // One indicator over x by the engine's batch call, into a new array.
  batch(what, kind, x, length, smooth, { empty, gaps, seed }) {
    const n = x.length, out = new Float32Array(n);
    if (n === 0) {
      this.check(this.e.zarn_batch(kind, 0, 0, length, smooth, gaps, seed, empty, 0), what);
      return out;
    }
    this.withBlocks(what, [4 * n, 4 * n], ([input, output]) => {
      this.views().f32.set(x, input >>> 2);
      this.check(this.e.zarn_batch(kind, input, n, length, smooth, gaps, seed, empty, output), what);
      out.set(this.views().f32.subarray(output >>> 2, (output >>> 2) + n));
    }, this.gapCopies(x, gaps, 8 * n, 8));
    return out;
  }

  // Both indicators over x in one pass.
  batchVelAcc(what, x, length, smooth, { empty, gaps, seed }) {
    const n = x.length, vel = new Float32Array(n), acc = new Float32Array(n);
    if (n === 0) {
      this.check(this.e.zarn_batch_vel_acc(0, 0, length, smooth, gaps, seed, empty, 0, 0), what);
      return { vel, acc };
    }
    this.withBlocks(what, [4 * n, 4 * n, 4 * n], ([input, v, a]) => {
      this.views().f32.set(x, input >>> 2);
      this.check(this.e.zarn_batch_vel_acc(input, n, length, smooth, gaps, seed, empty, v, a), what);
      const f32 = this.views().f32;
      vel.set(f32.subarray(v >>> 2, (v >>> 2) + n));
      acc.set(f32.subarray(a >>> 2, (a >>> 2) + n));
    }, this.gapCopies(x, gaps, 12 * n, 12));
    return { vel, acc };
  }

  // What zarn_stream_get_info gives.
  info(handle, what) {
    this.check(this.e.zarn_stream_get_info(handle, this.scratch), what);
    const { u32, f32 } = this.views(), i = this.scratch >>> 2;
    return { kind: u32[i], length: u32[i + 1], smooth: u32[i + 2], gaps: u32[i + 3], seed: u32[i + 4], empty: f32[i + 5] };
  }
}

// The module streams use when they are given no Zarn: the first loaded.
let defaultModule = null;

// Where the module is: literal URLs beside this file, which bundlers that
// follow new URL(..., import.meta.url) copy into their output.
function moduleUrl(simd, baseUrl) {
  const file = simd ? 'zarn-simd.wasm' : 'zarn.wasm';
  if (baseUrl === undefined) return simd ? new URL('./zarn-simd.wasm', import.meta.url) : new URL('./zarn.wasm', import.meta.url);
  if (typeof baseUrl === 'string') return new URL(file, resolveBaseUrl(baseUrl));
  if (baseUrl !== null && typeof baseUrl === 'object' && typeof baseUrl.href === 'string') return new URL(file, baseUrl.href);
  throw new TypeError('zarn: options.baseUrl must be a string (a folder, relative to the page or the working directory) or a URL');
}

function checkModuleBytes(bytes, url) {
  const head = new Uint8Array(bytes instanceof ArrayBuffer ? bytes : bytes.buffer, bytes.byteOffset ?? 0, Math.min(4, bytes.byteLength));
  if (String.fromCharCode(...head) !== '\0asm') {
    // A server's fallback page, typically: vite's dev server serves
    // index.html for a module its dependency pre-bundling moved.
    throw new Error(`zarn: ${url} is not a WebAssembly module (it starts ${JSON.stringify(String.fromCharCode(...head))}); ` +
      "with vite's dev server, add optimizeDeps: { exclude: ['zarn'] } to the config");
  }
}

// The module a stream is made in: that of the Zarn given, or the first one
// loaded; under Node, with none loaded yet, the package's own module, read
// and compiled on the spot.
function streamModule(zarn, what) {
  if (zarn !== undefined) {
    if (!(zarn instanceof Zarn)) throw new TypeError(`zarn: ${what}: the Zarn argument must come from Zarn.load(), got ${typeof zarn}`);
    return moduleOf(zarn);
  }
  if (defaultModule === null) {
    const url = moduleUrl(simdSupported());
    const bytes = readModuleSync(url, what);
    checkModuleBytes(bytes, url);
    defaultModule = new Module(new WebAssembly.Instance(new WebAssembly.Module(bytes), {}));
  }
  return defaultModule;
}

let moduleOf;

const LOAD_OPTIONS = ['simd', 'baseUrl', 'source'];

/** The library, loaded: `const zarn = await Zarn.load()`. */
export class Zarn {
  #module;

  static {
    moduleOf = (zarn) => zarn.#module;
  }

  constructor(module) {
    this.#module = module;
  }

  /**
   * Loads the SIMD128 module where the engine supports it, else the scalar
   * one. options.simd forces the choice; options.baseUrl is the folder of
   * zarn.wasm and zarn-simd.wasm (by default this file's; a string is
   * relative to the page in a browser, to the working directory in Node);
   * options.source gives the module's bytes (or a compiled
   * WebAssembly.Module) directly.
   */
  static async load(options = {}) {
    if (options === null || typeof options !== 'object') {
      throw new TypeError('zarn: load options must be an object');
    }
    checkKeys(options, LOAD_OPTIONS, 'Zarn.load');
    const { simd, baseUrl, source } = options;
    if (simd !== undefined && typeof simd !== 'boolean') throw new TypeError('zarn: options.simd must be true or false');
    if (simd && !simdSupported()) throw new Error('zarn: this engine has no WebAssembly SIMD128');
    let compiled = source;
    if (source === undefined) {
      const url = moduleUrl(simd ?? simdSupported(), baseUrl);
      const bytes = await readModule(url);
      checkModuleBytes(bytes, url);
      compiled = await WebAssembly.compile(bytes);
    } else if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) {
      if (ArrayBuffer.isView(source)) checkAttached(source, 'options.source');
      compiled = await WebAssembly.compile(source);
    } else if (!(source instanceof WebAssembly.Module)) {
      throw new TypeError('zarn: options.source must be an ArrayBuffer, a typed array or a WebAssembly.Module');
    }
    const module = new Module(await WebAssembly.instantiate(compiled, {}));
    // The module's engine names its kernel, whichever way it came.
    if (simd !== undefined && simd !== (module.kernel === 'simd128')) {
      throw new Error(`zarn: simd: ${simd} was asked, but the source is the ${module.kernel} module`);
    }
    defaultModule ??= module;
    return new Zarn(module);
  }

  /** 'simd128' or 'scalar': the kernel the module's engine runs (zarn_kernel_name). */
  get kernel() {
    return this.#module.kernel;
  }

  /** Bytes of the module's memory (it grows to the largest series seen, never beyond). */
  get memoryBytes() {
    return this.#module.memory.buffer.byteLength;
  }

  /** A price file's series, read by the rules of price files (see prices.js). */
  readPrices(input, options) {
    return readPrices(this.#module.e, input, options);
  }

  /** Average velocity of values, one result per bar. */
  avgVel(values, length, smooth, options) {
    const o = checkOptions(options, VEL_OPTIONS, 'avgVel');
    return this.#module.batch('avgVel', KIND.vel, toFloat32(values), toInt('length', length), toInt('smooth', smooth), o);
  }

  /** Average acceleration of values, one result per bar. */
  avgAcc(values, length, smooth, options) {
    const o = checkOptions(options, ACC_OPTIONS, 'avgAcc');
    return this.#module.batch('avgAcc', KIND.acc, toFloat32(values), toInt('length', length), toInt('smooth', smooth), o);
  }

  /** Both indicators in one pass: { vel, acc }, the bits of avgVel and avgAcc. */
  avgVelAcc(values, length, smooth, options) {
    const o = checkOptions(options, VEL_OPTIONS, 'avgVelAcc');
    return this.#module.batchVelAcc('avgVelAcc', toFloat32(values), toInt('length', length), toInt('smooth', smooth), o);
  }
}

/** Loads the library (see Zarn.load). */
export function load(options) {
  return Zarn.load(options);
}

// Streams that are dropped without free(): their engine state is released
// when they are collected.
const unfreed = new FinalizationRegistry(({ module, handle }) => module.e.zarn_stream_free(handle));

// A new Stream around a handle zarn_stream_load made (not a public way in).
const ADOPT = Symbol('adopt');
const CLASS_NAMES = ['VelocityStream', 'AccelerationStream'];

// One engine stream (zarn_stream_*), in the module it was made in.
//
// A stream takes one call at a time: the engine refuses a call on a stream
// that another thread is in (ZARN_E_BUSY). That cannot happen here: a
// module's memory is its instance's alone (not shared with workers, which
// load their own), and the module imports no function, so no JavaScript
// runs while the engine is in a call and no call can start inside another.
class Stream {
  #module;
  #handle;
  #name;
  #settings;

  constructor(kind, length, smooth, options, zarn) {
    const name = CLASS_NAMES[kind];
    let module, handle;
    if (length === ADOPT) {
      ({ module, handle } = smooth);
    } else {
      module = streamModule(zarn, name);
      const o = checkOptions(options, kind === KIND.vel ? VEL_OPTIONS : ACC_OPTIONS, name);
      const l = toInt('length', length), s = toInt('smooth', smooth);
      module.check(module.e.zarn_stream_new(kind, l, s, o.gaps, o.seed, o.empty, module.scratch), name);
      handle = module.views().u32[module.scratch >>> 2];
    }
    this.#module = module;
    this.#handle = handle;
    this.#name = name;
    this.#settings = module.info(handle, name);
    unfreed.register(this, { module, handle }, this);
  }

  #fail(status, call) {
    const what = `${this.#name}.${call}`;
    if (this.#handle === 0) return new TypeError(`zarn: ${what}: the stream has been freed`);
    return this.#module.error(status, what);
  }

  /** Look-back Length. */
  get length() {
    return this.#settings.length;
  }

  /** Smoothing Smooth. */
  get smooth() {
    return this.#settings.smooth;
  }

  /** The gap policy: 'skip', 'propagate' or 'error'. */
  get gaps() {
    return GAP_NAMES[this.#settings.gaps];
  }

  /** The value of bars without one (binary32). */
  get empty() {
    return this.#settings.empty;
  }

  /** 'value' or 'empty': whether the velocity's seed bar keeps its value ('value' for the acceleration, which has none). */
  get seed() {
    return SEED_NAMES[this.#settings.seed];
  }

  /** The result for the next bar, with the bits the batch call gives it. */
  update(value) {
    if (typeof value !== 'number') throw new TypeError(`zarn: update needs a number, got ${typeof value}`);
    const m = this.#module;
    const status = m.streamUpdate(this.#handle, value, m.scratch);
    if (status !== 0) throw this.#fail(status, 'update');
    return m.out();
  }

  /**
   * The value the next bar would get if it closed at value, without feeding
   * it: a live chart's forming bar, on every tick.
   */
  preview(value) {
    if (typeof value !== 'number') throw new TypeError(`zarn: preview needs a number, got ${typeof value}`);
    const m = this.#module;
    const status = m.streamPreview(this.#handle, value, m.scratch);
    if (status !== 0) throw this.#fail(status, 'preview');
    return m.out();
  }

  /** update() of each value in turn, the results as a Float32Array. */
  updateMany(values) {
    const x = toFloat32(values), n = x.length, out = new Float32Array(n);
    const m = this.#module;
    m.withBlocks(`${this.#name}.updateMany`, [4 * n], ([block]) => {
      m.views().f32.set(x, block >>> 2);
      const status = m.e.zarn_stream_update_many(this.#handle, block, n, block);
      if (status !== 0) throw this.#fail(status, 'updateMany');
      out.set(m.views().f32.subarray(block >>> 2, (block >>> 2) + n));
    });
    return out;
  }

  /** Back to the state of a new stream with the same settings. */
  reset() {
    const status = this.#module.e.zarn_stream_reset(this.#handle);
    if (status !== 0) throw this.#fail(status, 'reset');
  }

  /**
   * The stream's state as bytes (the engine's versioned format, the same in
   * every binding and on every platform): the class's static load() takes
   * them back, here or in any other binding.
   */
  save() {
    const m = this.#module, e = m.e;
    let status = e.zarn_stream_save(this.#handle, 0, 0, m.scratch);
    if (status !== 0) throw this.#fail(status, 'save');
    const size = m.views().u32[m.scratch >>> 2];
    return m.withBlocks(`${this.#name}.save`, [size], ([block]) => {
      status = e.zarn_stream_save(this.#handle, block, size, m.scratch);
      if (status !== 0) throw this.#fail(status, 'save');
      return m.views().u8.slice(block, block + size);
    });
  }

  /** Releases the stream's memory in the module; later calls are TypeErrors. Again is harmless. */
  free() {
    if (this.#handle === 0) return;
    unfreed.unregister(this);
    this.#module.e.zarn_stream_free(this.#handle);
    this.#handle = 0;
  }

  /** The same as free(). */
  dispose() {
    this.free();
  }
}

// `using stream = new VelocityStream(...)` where the engine has it.
if (typeof Symbol.dispose === 'symbol') {
  Object.defineProperty(Stream.prototype, Symbol.dispose, {
    value() {
      this.free();
    },
    writable: true,
    configurable: true,
  });
}

// A stream of Class from saved bytes, in the module of zarn (or the default).
function loadStream(Class, kind, bytes, zarn) {
  const what = `${CLASS_NAMES[kind]}.load`;
  const module = streamModule(zarn, what);
  const view = toBytes(bytes, what);
  const handle = module.withBlocks(what, [view.length], ([block]) => {
    module.views().u8.set(view, block);
    module.check(module.e.zarn_stream_load(block, view.length, module.scratch), what);
    return module.views().u32[module.scratch >>> 2];
  });
  const saved = module.info(handle, what).kind;
  if (saved !== kind) {
    module.e.zarn_stream_free(handle);
    throw new TypeError(`zarn: ${what}: the bytes are ${CLASS_NAMES[saved] ?? 'another'}'s state`);
  }
  return new Class(ADOPT, { module, handle });
}

/** Average velocity one bar at a time: update(x) gives avgVel's value for that bar. */
export class VelocityStream extends Stream {
  /** zarn: the Zarn whose module holds the stream; by default the first loaded. */
  constructor(length, smooth, options, zarn) {
    super(KIND.vel, length, smooth, options, zarn);
  }

  /** A stream from bytes that save() gave. */
  static load(bytes, zarn) {
    return loadStream(VelocityStream, KIND.vel, bytes, zarn);
  }
}

/** Average acceleration one bar at a time: update(x) gives avgAcc's value for that bar. */
export class AccelerationStream extends Stream {
  constructor(length, smooth, options, zarn) {
    super(KIND.acc, length, smooth, options, zarn);
  }

  /** A stream from bytes that save() gave. */
  static load(bytes, zarn) {
    return loadStream(AccelerationStream, KIND.acc, bytes, zarn);
  }
}
