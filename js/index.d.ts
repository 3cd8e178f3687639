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

// Declared here so that the declarations need no DOM library and no
// @types/node; each merges with the same declaration of those (or of
// lib.esnext.disposable, for Symbol.dispose).
declare global {
  namespace WebAssembly {
    interface Module {}
  }
  interface SymbolConstructor {
    readonly dispose: unique symbol;
  }
}

/** A URL object (the DOM's or Node's URL), or anything else with an href. */
export interface UrlLike {
  readonly href: string;
}

export interface LoadOptions {
  /**
   * Force the SIMD128 module (true) or the scalar one (false); by default
   * SIMD128 where supported. With `source`, a mismatch with what the source
   * is is an error.
   */
  simd?: boolean;
  /**
   * Folder holding zarn.wasm and zarn-simd.wasm; by default the package's own.
   * A string is relative to the page (document.baseURI) in a browser and to
   * the working directory in Node, with or without a trailing '/'.
   */
  baseUrl?: string | UrlLike;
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

/** How a price file is read (docs/csv-rules.md); each is the zarn tool's option of the same name. */
export interface PriceFileOptions {
  /** The price column: a name (any case, <> removed) or a 1-based index. */
  column?: string | number;
  /** The date column, or 'none' for bars in file order. */
  date?: string | number;
  /** A column such as a ticker: each value a series of its own. */
  groupBy?: string | number;
  header?: boolean;
  /** One character, or 'tab'. */
  delimiter?: string;
  /** ',' or '.'; by default the first price that reads one way only decides. */
  decimal?: ',' | '.';
  /** The same as decimal: ','. */
  decimalComma?: boolean;
  /** Lines starting with it are skipped before the first row ('' for none; default '#'). */
  comment?: string;
  /** Slash and dash dates are day first (DD/MM/YYYY). */
  dayFirst?: boolean;
  /** The dates' form in strftime codes, such as '%d/%m/%Y %H:%M'. */
  dateFormat?: string;
  /** The longest line read, in bytes (default 1 MiB). */
  maxLine?: number;
  /** Also read open, high, low and volume columns, for candles. */
  candles?: boolean;
  /** How messages name options: 'js' (default, { decimal: ',' }) or 'page' (the chart page's controls). */
  spelling?: 'js' | 'page';
}

/** A price file's series, in time order. */
export interface PriceFile {
  names: string[];
  header: boolean;
  delimiter: string;
  decimalComma: boolean;
  /** 0-based. */
  column: number;
  columnName: string;
  dateColumn: number | null;
  /** A time-of-day column joined to the dates. */
  timeColumn: number | null;
  rows: number;
  /** One per row, NaN on gap rows. */
  values: Float32Array;
  gapRows: number;
  firstGapLine: number;
  /** ms since 1970 UTC, one per row; null without dates. */
  times: Float64Array | null;
  intraday: boolean;
  /** The dates fell: the rows were put in time order. */
  reversed: boolean;
  /** What the reader says of the dates (Unix seconds, ...), or ''. */
  note: string;
  warning: { kind: 'tickers'; message: string } | null;
  numericColumns: number[];
  /** With groupBy, each group's value and rows, in file order. */
  groups: { key: string; rows: number }[];
  open?: Float32Array | null;
  high?: Float32Array | null;
  low?: Float32Array | null;
  close?: Float32Array | null;
  volume?: Float64Array | null;
}

/** A file the reader refuses. */
export class PriceFileError extends Error {
  /** utf16, gzip, zip, binary, long-line, empty, quote, ragged, column, number, ambiguous-decimal, gap, date, ambiguous-date, numeric-date, order, group */
  kind: string;
  line: number | null;
  names?: string[];
  numericColumns?: number[];
}

/**
 * The errors the engine reports carry its status as `code`
 * ('ZARN_E_ARGUMENT', 'ZARN_E_GAP', 'ZARN_E_MEMORY', 'ZARN_E_STATE',
 * 'ZARN_E_VERSION'); a refused gap also its bar as `index`.
 */
export interface ZarnErrorFields {
  code?: string;
  index?: number;
}

export class Zarn {
  private constructor();
  /** Loads the SIMD128 module where the engine supports it, else the scalar one. */
  static load(options?: LoadOptions): Promise<Zarn>;
  /** The kernel the module's engine runs: the one loaded, also when given as `source`. */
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
  /** A price file (its bytes or text) read by the zarn tool's reader, in the module. */
  readPrices(input: Uint8Array | ArrayBuffer | ArrayBufferView | string, options?: PriceFileOptions): PriceFile;
  /** Both in one pass, with the bits of avgVel and avgAcc; `seed` is the velocity's. */
  avgVelAcc(values: Series, length: number, smooth: number, options?: VelocityOptions): { vel: Float32Array; acc: Float32Array };
}

/** Loads the library (Zarn.load). */
export function load(options?: LoadOptions): Promise<Zarn>;

/**
 * What both streams have. A stream lives in a module's memory: free() it
 * when done (or `using`); one dropped without is released when collected.
 */
declare class Stream {
  /** Look-back Length. */
  readonly length: number;
  /** Smoothing Smooth. */
  readonly smooth: number;
  readonly gaps: GapPolicy;
  /** What bars without a value get, as binary32. */
  readonly empty: number;
  /** The velocity's seed choice ('value' for the acceleration, which has none). */
  readonly seed: 'value' | 'empty';
  /** The value the batch call gives this bar of the series fed so far. */
  update(value: number): number;
  /** The value the next bar would get if it closed at `value`, without feeding it. */
  preview(value: number): number;
  /** update() of each value in turn. */
  updateMany(values: Series): Float32Array;
  /** Back to the state of a new stream with the same settings. */
  reset(): void;
  /** The state as bytes, the same format in every Zarn binding; the class's load() takes them. */
  save(): Uint8Array;
  /** Releases the stream; any later call is a TypeError. */
  free(): void;
  /** The same as free(). */
  dispose(): void;
  [Symbol.dispose](): void;
}

/** Average velocity one bar at a time, with the bits of the batch call. */
export class VelocityStream extends Stream {
  /** `zarn`: the Zarn whose module holds the stream; by default the first one loaded. */
  constructor(length: number, smooth: number, options?: VelocityOptions, zarn?: Zarn);
  /** A stream from save()'s bytes (a TypeError for another kind's or damaged bytes). */
  static load(bytes: ArrayBufferLike | ArrayBufferView, zarn?: Zarn): VelocityStream;
}

/** Average acceleration one bar at a time, with the bits of the batch call. */
export class AccelerationStream extends Stream {
  constructor(length: number, smooth: number, options?: Options, zarn?: Zarn);
  /** A stream from save()'s bytes (a TypeError for another kind's or damaged bytes). */
  static load(bytes: ArrayBufferLike | ArrayBufferView, zarn?: Zarn): AccelerationStream;
}
