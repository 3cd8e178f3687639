/** A series: binary32 values are used as they are, others rounded to binary32. */
export type Series = Float32Array | Float64Array | readonly number[];

/**
 * How NaN inputs (gaps, bars without a price) are treated:
 * - 'skip' (default): the indicator is computed over the series with the gaps
 *   left out, each result back on its bar; gap bars get `empty`.
 * - 'propagate': NaN is an ordinary input, as in the C functions.
 * - 'error': a RangeError naming the first gap's index.
 */
export type GapPolicy = 'skip' | 'propagate' | 'error';

/** Options of the acceleration; any other key is a TypeError naming it. */
export interface Options {
  /** What bars without a value get: NaN by default, null for the raw marker EMPTY_VALUE. */
  empty?: number | null;
  gaps?: GapPolicy;
}

/** Options of the velocity; any other key is a TypeError naming it. */
export interface VelocityOptions extends Options {
  /** 'value' (default) keeps the unscaled seed at bar `length`, 'empty' gives it `empty`. */
  seed?: 'value' | 'empty';
}

// Declared here so that the declarations need no DOM library; merges with
// the DOM's (or any other) declaration of WebAssembly.Module.
declare global {
  namespace WebAssembly {
    interface Module {}
  }
}

export interface LoadOptions {
  /**
   * Force the SIMD128 module (true) or the scalar one (false); by default
   * SIMD128 where supported. With `source`, says what the source is (needed
   * for a compiled module; with bytes, a mismatch is an error).
   */
  simd?: boolean;
  /** Folder holding zarn.wasm and zarn-simd.wasm; by default the package's own. */
  baseUrl?: string | URL;
  /** The module's bytes or compiled module, instead of loading it from baseUrl. */
  source?: ArrayBuffer | ArrayBufferView | WebAssembly.Module;
}

/** Bit pattern of the marker for a bar without a value, 0x7F7FC99E. */
export const EMPTY_VALUE_BITS: number;
/** The marker: 3.4e38 rounded to binary32 (not the largest float). */
export const EMPTY_VALUE: number;
/** Largest accepted Length, 2^30 - 1. */
export const MAX_LENGTH: number;
/** Largest accepted Smooth, 2^31 - 1. */
export const MAX_SMOOTH: number;

/** Whether this engine runs WebAssembly SIMD128. */
export function simdSupported(): boolean;

export class Zarn {
  private constructor();
  /** Loads the SIMD128 module where the engine supports it, else the scalar one. */
  static load(options?: LoadOptions): Promise<Zarn>;
  /** The module in use: the one loaded, also when given as `source`. */
  readonly kernel: 'simd128' | 'scalar';
  /** Bytes of the module's memory. */
  readonly memoryBytes: number;
  /**
   * Average velocity: for each bar the mean slope over `length` look-backs,
   * smoothed by an exponential moving average of length `smooth`, scaled by
   * 200 / length. Bars 0 ... length-1 get `empty`; bar `length` holds the
   * unscaled seed. `length` in 1 ... 2^30-1, `smooth` in 1 ... 2^31-1.
   */
  avgVel(values: Series, length: number, smooth: number, options?: VelocityOptions): Float32Array;
  /**
   * Average acceleration: 100 times the mean slope of the smoothed velocity.
   * Bars 0 ... 2*length get `empty`.
   */
  avgAcc(values: Series, length: number, smooth: number, options?: Options): Float32Array;
}

/** Loads the library (Zarn.load). */
export function load(options?: LoadOptions): Promise<Zarn>;

/** Average velocity one bar at a time, with the bits of the batch call. */
export class VelocityStream {
  constructor(length: number, smooth: number, options?: VelocityOptions);
  readonly length: number;
  readonly smooth: number;
  /** The value avgVel gives this bar of the series fed so far. */
  update(value: number): number;
}

/** Average acceleration one bar at a time, with the bits of the batch call. */
export class AccelerationStream {
  constructor(length: number, smooth: number, options?: Options);
  readonly length: number;
  readonly smooth: number;
  /** The value avgAcc gives this bar of the series fed so far. */
  update(value: number): number;
}
