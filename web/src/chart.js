// The page's chart on klinecharts (a canvas chart made for markets): the
// price as candles when open, high and low are there (else a line), the
// volume along the bottom of the price pane, the average velocity and
// acceleration in panes below, one time axis and one crosshair. The library
// draws, pans, zooms, pinches and keeps a tapped crosshair; this module
// gives it the bars, the time axis's marks (calendar boundaries in a named
// zone, time.js), price labels that never fall below three a pane, the
// themes, the keyboard and the text alternative.
//
// 10^6 bars as objects cost the library more than the whole file's reading
// budget, so it gets the latest bars first, in chunks of CHUNK, and asks for
// older ones when the view reaches the oldest bar it has (its own way of
// loading a long history).
import { init, registerIndicator } from 'klinecharts';
import { Zone, timeMarks, barMarks } from './time.js';

const CHUNK = 1 << 16;
// Below a pixel a bar the library's frame nears 16 ms (12 ms median and
// 16 ms at the 95th percentile at half a pixel, bench/js/page.mjs).
export const MIN_SPACE = 1;
// A short file's bars start at most START_SPACE px wide.
const MAX_SPACE = 50, START_SPACE = 24;
const PRICE = 'candle_pane', VEL = 'zarn_vel', ACC = 'zarn_acc', VOLUME_AXIS = 'zarn_volume';
const FONT = '12px system-ui, -apple-system, "Segoe UI", sans-serif';

const grouped = new Map();
function numberFormat(decimals) {
  if (!grouped.has(decimals)) {
    grouped.set(decimals, new Intl.NumberFormat('en-US', { minimumFractionDigits: decimals, maximumFractionDigits: decimals }));
  }
  return grouped.get(decimals);
}

// A value with thousands separators and its sign, at a precision that tells
// neighbouring ticks apart (exponent form for very large or small steps).
export function formatValue(v, step = Math.abs(v) / 1000 || 1) {
  if (!Number.isFinite(v)) return '–';
  if (v === 0) return '0';
  if (Math.abs(v) >= 1e15 || step < 1e-6) return v.toExponential(Math.max(1, Math.min(6, Math.ceil(Math.log10(Math.abs(v) / step))))).replace('e+', 'e');
  const decimals = Math.max(0, Math.min(8, Math.ceil(-Math.log10(step) - 1e-9)));
  return numberFormat(decimals).format(v);
}

const legendFormat = new Intl.NumberFormat('en-US', { maximumSignificantDigits: 6 });
// A value in the legend: six significant digits, separators, its sign.
export function formatReading(v) {
  if (!Number.isFinite(v)) return '–';
  if (v !== 0 && (Math.abs(v) < 1e-4 || Math.abs(v) >= 1e15)) return v.toExponential(4).replace('e+', 'e');
  return legendFormat.format(v);
}

// Ticks at 1, 2 or 5 times a power of ten, about `count` of them.
export function niceTicks(min, max, count) {
  if (!(max > min)) return { step: 1, ticks: [min] };
  const raw = (max - min) / Math.max(1, count);
  const power = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= raw);
  const ticks = [];
  for (let t = Math.ceil(min / step) * step; t <= max + step * 1e-9; t += step) ticks.push(Math.abs(t) < step * 1e-9 ? 0 : t);
  return { step, ticks };
}

/** The shortest decimal text that reads back as the same float32. */
export function float32Text(v) {
  if (!Number.isFinite(v)) return String(v);
  for (let p = 1; p < 9; ++p) {
    const text = String(Number(v.toPrecision(p)));
    if (Math.fround(Number(text)) === v) return text;
  }
  return String(Number(v.toPrecision(9)));
}

// Decimals a price shows: as many as the shortest texts of the first
// values need (at most 8).
function priceDecimals(values, count) {
  let decimals = 0;
  for (let i = 0, seen = 0; i < count && seen < 2000; ++i) {
    const v = values[i];
    if (v !== v) continue;
    ++seen;
    const text = float32Text(v), dot = text.indexOf('.');
    if (text.includes('e')) return 8;
    if (dot >= 0) decimals = Math.max(decimals, text.length - dot - 1);
  }
  return Math.min(8, decimals);
}

let measure = null;
const textWidth = (text) => {
  measure ??= document.createElement('canvas').getContext('2d');
  measure.font = FONT;
  return measure.measureText(text).width;
};

// The two indicators' rows come from the chart that created them.
for (const [name, title] of [['ZARN_VEL', 'Average velocity'], ['ZARN_ACC', 'Average acceleration']]) {
  registerIndicator({
    name, shortName: title, precision: 4, series: 'normal',
    figures: [{ key: name === 'ZARN_VEL' ? 'vel' : 'acc', title: '', type: 'line' }],
    calc: (list, indicator) => indicator.extendData.rows(list),
    // Every override is new data or a new look: computed again.
    shouldUpdate: () => ({ calc: true, draw: true }),
    draw: ({ indicator }) => {
      indicator.extendData.drawn();
      return false;
    },
  });
}
registerIndicator({
  name: 'ZARN_VOLUME', shortName: 'Volume', precision: 0, series: 'volume', shouldFormatBigNumber: true,
  figures: [{ key: 'volume', title: '', type: 'bar', baseValue: 0, styles: ({ data, indicator }) => {
    const k = data.current, colors = indicator.extendData.colors;
    return { color: k && k.close >= k.open ? colors.up : colors.down };
  } }],
  // The bars themselves: their volume is the figure's value.
  calc: (list) => list,
  shouldUpdate: () => ({ calc: true, draw: true }),
});

export const THEMES = {
  light: { up: '#089981', down: '#f23645', upVolume: 'rgba(8, 153, 129, 0.35)', downVolume: 'rgba(242, 54, 69, 0.35)',
    line: '#2962ff', vel: '#0a7d3b', acc: '#b3261e', grid: '#eceff3', text: '#5d6470' },
  dark: { up: '#26a69a', down: '#ef5350', upVolume: 'rgba(38, 166, 154, 0.4)', downVolume: 'rgba(239, 83, 80, 0.4)',
    line: '#5b8cff', vel: '#4cc38a', acc: '#ff7a6e', grid: '#252a33', text: '#9aa3b2' },
};

export class Chart {
  /**
   * container: the element the chart fills; legend: the element its legend
   * line goes into; empty: the library's marker for a bar without a value.
   * onView(view) hears of every change of the bars in view.
   */
  constructor(container, legend, { empty = NaN, theme = 'light', onView = null } = {}) {
    this.container = container;
    this.legend = legend;
    this.empty = empty;
    this.onView = onView;
    this.onDraw = null;
    this.draws = 0;
    this.lastDrawMs = 0;
    this.data = null;
    this.zone = new Zone('UTC');
    this.shown = { vel: true, acc: true };
    this.log = false;
    this.crosshairBar = -1;
    this.generation = 0;
    this.theme = theme;
    this.marks = [];
    this.kc = init(container, {
      styles: theme,
      hotkey: { enabled: false },
      layout: { barSpaceLimit: { min: MIN_SPACE, max: MAX_SPACE } },
      formatter: { formatDate: ({ timestamp, type }) => this.#formatDate(timestamp, type) },
    });
    this.kc.setSymbol({ ticker: ' ', pricePrecision: 2, volumePrecision: 0 });
    this.kc.setPeriod({ span: 1, type: 'day' });
    this.kc.setOffsetRightDistance(24);
    this.kc.overrideXAxis({ createTicks: (p) => this.#timeTicks(p) });
    this.kc.overrideYAxis({ paneId: PRICE, createTicks: (p) => this.#valueTicks(PRICE, p) });
    this.volumeAxis = this.kc.createYAxis({ paneId: PRICE, id: VOLUME_AXIS, needWidget: false, createRange: (p) => this.#volumeRange(p) });
    this.#style();
    this.kc.setDataLoader({ getBars: (p) => this.#getBars(p) });
    this.kc.subscribeAction('onCrosshairChange', (c) => this.#crosshair(c));
    this.kc.subscribeAction('onVisibleRangeChange', () => this.#viewChanged());
    this.#keyboard();
    // A mouse that leaves: the legend reads the last bar in view again.
    container.addEventListener('mouseleave', () => this.#crosshair(null));
    // A tap away from a kept crosshair clears it, and says nothing: the
    // legend goes back to the last bar in view.
    container.addEventListener('touchstart', (e) => {
      const p = e.touches[0];
      this.tap = e.touches.length === 1 ? { x: p.clientX, y: p.clientY, moves: this.crosshairMoves } : null;
    }, { passive: true, capture: true });
    container.addEventListener('touchend', (e) => {
      const tap = this.tap, p = e.changedTouches[0];
      this.tap = null;
      if (!tap || !p || Math.abs(p.clientX - tap.x) + Math.abs(p.clientY - tap.y) > 8) return;
      setTimeout(() => { if (tap.moves === this.crosshairMoves && this.crosshairBar >= 0) this.#crosshair(null); }, 0);
    }, { passive: true });
    new ResizeObserver(() => this.kc.resize()).observe(container);
  }

  #style() {
    const c = THEMES[this.theme];
    this.kc.setStyles(this.theme);
    this.kc.setStyles({
      grid: { horizontal: { color: c.grid }, vertical: { color: c.grid } },
      candle: {
        type: this.data && !this.data.open ? 'area' : 'candle_solid',
        bar: { upColor: c.up, downColor: c.down, noChangeColor: c.up, upBorderColor: c.up, downBorderColor: c.down,
          noChangeBorderColor: c.up, upWickColor: c.up, downWickColor: c.down, noChangeWickColor: c.up },
        area: { lineColor: c.line, lineSize: 1.5, backgroundColor: 'rgba(0,0,0,0)', point: { show: false } },
        priceMark: { high: { show: false }, low: { show: false }, last: { show: true } },
        tooltip: { showRule: 'none' },
      },
      indicator: { lastValueMark: { show: true }, tooltip: { showRule: 'always', title: { showParams: true } } },
      xAxis: { tickText: { family: 'system-ui, sans-serif', size: 12 } },
      yAxis: { tickText: { family: 'system-ui, sans-serif', size: 12 } },
    });
    this.colors = { up: c.upVolume, down: c.downVolume };
  }

  setTheme(theme) {
    this.theme = theme;
    this.#style();
    for (const [id, key] of [[VEL, 'vel'], [ACC, 'acc']]) {
      if (this.kc.getIndicators({ paneId: id }).length) this.kc.overrideIndicator({ paneId: id, styles: { lines: [{ color: THEMES[theme][key], size: 1.5 }] } });
    }
  }

  /**
   * data: { count, times (ms, or null for bar numbers), intraday, name,
   * price, open, high, low, close (or null), volume (or null), vel, acc,
   * length, smooth }. keepView keeps the bars in view (a new Length); view
   * (optional { from, to } bars) is the range to show, else the latest.
   */
  setData(data, { keepView = false, view = null } = {}) {
    const had = this.data;
    const same = had && keepView && had.count === data.count && had.price === data.price;
    this.data = data;
    this.generation += 1;
    if (same) {
      this.#indicators();
      return;
    }
    // Bars with a price are drawn; a gap row is none.
    let drawn = 0;
    for (let i = 0; i < data.count; ++i) if (data.price[i] === data.price[i]) ++drawn;
    this.bars = null;
    if (drawn < data.count) {
      this.bars = new Int32Array(drawn);
      for (let i = 0, j = 0; i < data.count; ++i) if (data.price[i] === data.price[i]) this.bars[j++] = i;
    }
    this.drawnCount = drawn;
    this.objects = [];
    const wanted = view ? this.#drawnIndex(view.from) : this.drawnCount - this.#fitCount();
    this.offset = Math.max(0, Math.min(this.drawnCount - CHUNK, wanted - 256));
    this.objects = this.#objects(this.offset, this.drawnCount);
    this.kc.setSymbol({ ticker: data.name || ' ', pricePrecision: priceDecimals(data.price, data.count), volumePrecision: 0 });
    this.kc.setPeriod({ span: 1, type: data.intraday ? 'minute' : 'day' });
    this.#style();
    this.#indicators();
    this.pendingView = view;
    this.kc.resetData();
  }

  // The file's bar of the chart's drawn bar j (counted from the oldest).
  fileBar(j) {
    return this.bars ? this.bars[j] : j;
  }

  // The drawn bar at or after the file's bar i.
  #drawnIndex(i) {
    if (!this.bars) return Math.max(0, Math.min(this.drawnCount - 1, i));
    let lo = 0, hi = this.bars.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.bars[mid] < i) lo = mid + 1; else hi = mid;
    }
    return Math.min(lo, this.bars.length - 1);
  }

  #objects(from, to) {
    const d = this.data, out = new Array(to - from);
    const candles = d.open && d.high && d.low;
    for (let j = from; j < to; ++j) {
      const i = this.fileBar(j), p = d.price[i];
      const time = d.times ? d.times[i] : i;
      const volume = d.volume ? d.volume[i] : 0;
      const o = candles ? { timestamp: time, open: d.open[i], high: d.high[i], low: d.low[i], close: p, volume, vel: null, acc: null }
        : { timestamp: time, open: p, high: p, low: p, close: p, volume, vel: null, acc: null };
      // A candle that lacks open, high or low shows its close alone.
      if (!(o.open === o.open && o.high === o.high && o.low === o.low)) o.open = o.high = o.low = p;
      out[j - from] = o;
    }
    return out;
  }

  #getBars({ type, callback }) {
    if (type === 'init') {
      callback(this.data ? this.objects : [], { forward: this.data ? this.offset > 0 : false, backward: false });
      // A new symbol, period or data each load again: the view is set once.
      if (this.data && !this.settling) {
        this.settling = true;
        requestAnimationFrame(() => {
          this.settling = false;
          this.#settle();
        });
      }
    } else if (type === 'forward' && this.data && this.offset > 0) {
      const from = Math.max(0, this.offset - CHUNK);
      const older = this.#objects(from, this.offset);
      this.offset = from;
      this.objects = older.concat(this.objects);
      callback(older, { forward: from > 0 });
    } else {
      callback([], false);
    }
  }

  #settle() {
    const v = this.pendingView;
    this.pendingView = null;
    if (v) this.setView(v.from, v.to);
    else this.reset();
  }

  #fitCount() {
    const width = this.#plotWidth();
    return Math.min(this.drawnCount ?? 0, Math.floor(width / MIN_SPACE));
  }

  #plotWidth() {
    return this.kc.getSize(PRICE, 'main')?.width || this.container.clientWidth || 600;
  }

  // The indicator panes, as shown, with this data's rows.
  #indicators() {
    const d = this.data;
    const kinds = [['vel', VEL, 'ZARN_VEL', 'Average velocity'], ['acc', ACC, 'ZARN_ACC', 'Average acceleration']];
    for (const [key, pane, name] of kinds) {
      const present = this.kc.getIndicators({ paneId: pane }).length > 0;
      if (!this.shown[key] || !d) {
        if (present) this.kc.removeIndicator({ paneId: pane });
        continue;
      }
      const extendData = { rows: (list) => this.#rows(key, list), drawn: () => this.#drawn(key) };
      const options = {
        name, calcParams: [d.length, d.smooth], extendData, precision: this.#precision(d[key]),
        styles: { lines: [{ color: THEMES[this.theme][key], size: 1.5 }] },
      };
      if (present) this.kc.overrideIndicator({ ...options, paneId: pane });
      else {
        this.kc.createIndicator({ ...options, paneId: pane }, false);
        this.kc.setPaneOptions({ id: pane, height: this.paneHeight ?? 150, minHeight: 80 });
        this.kc.overrideYAxis({ paneId: pane, createTicks: (p) => this.#valueTicks(pane, p) });
      }
    }
    const hasVolume = Boolean(d && d.volume);
    const volume = this.kc.getIndicators({ name: 'ZARN_VOLUME' }).length > 0;
    if (!hasVolume && volume) this.kc.removeIndicator({ name: 'ZARN_VOLUME' });
    if (hasVolume) {
      const options = { name: 'ZARN_VOLUME', yAxisId: VOLUME_AXIS, zLevel: -1,
        extendData: { colors: this.colors },
        styles: {}, visible: true };
      if (volume) this.kc.overrideIndicator({ ...options, paneId: PRICE });
      else this.kc.createIndicator({ ...options, paneId: PRICE }, true);
    }
  }

  // Decimals for an indicator's crosshair and last-value labels.
  #precision(values) {
    let max = 0;
    for (let i = 0; i < values.length; i += Math.max(1, values.length >> 12)) {
      const v = values[i];
      if (v === v && v !== this.empty && Math.abs(v) > max) max = Math.abs(v);
    }
    return max > 0 ? Math.max(0, Math.min(10, 3 - Math.floor(Math.log10(max)))) : 2;
  }

  // An indicator's values on the bars the library has (the newest
  // list.length): a new Length writes only them.
  #rows(key, list) {
    const values = this.data[key], empty = this.empty, start = this.drawnCount - list.length;
    for (let k = 0; k < list.length; ++k) {
      const v = values[this.fileBar(start + k)];
      list[k][key] = v !== v || v === empty ? null : v;
    }
    this.computed = this.generation;
    return list;
  }

  // An indicator pane drew (its draw hook runs before the library's
  // figures, so the frame's end is a microtask away).
  #drawn() {
    queueMicrotask(() => {
      this.draws += 1;
      if (this.computed === this.generation) this.onDraw?.();
    });
  }

  // The price pane's or an indicator pane's labels: the library's where it
  // has three or more, else nice steps between its bounds; none on a pane
  // without a value in view (no made-up scale).
  #valueTicks(pane, { range, defaultTicks }) {
    if (!this.data) return [];
    if (pane !== PRICE && !this.#hasValueInView(pane === VEL ? 'vel' : 'acc')) return [];
    if (defaultTicks.length >= 3) return defaultTicks;
    const axis = this.kc.getYAxes({ paneId: pane }).find((a) => a.id !== VOLUME_AXIS);
    if (!axis) return defaultTicks;
    const { displayFrom: lo, displayTo: hi } = range;
    const height = axis.getBounding?.().height ?? 100;
    for (let count = 4; count <= 12; ++count) {
      const { step, ticks } = niceTicks(lo, hi, count);
      const out = ticks.map((t) => {
        const real = axis.displayValueToRealValue ? axis.displayValueToRealValue(t, { range }) : t;
        const value = axis.realValueToValue ? axis.realValueToValue(real, { range }) : real;
        return { coord: axis.convertToPixel(value), value: t, text: formatValue(t, step) };
      }).filter((t) => t.coord > 8 && t.coord < height - 8);
      if (out.length >= 3) return out;
    }
    return defaultTicks;
  }

  #hasValueInView(key) {
    const values = this.data[key], empty = this.empty;
    const { from, to } = this.view;
    for (let j = this.#drawnIndex(from); j < this.drawnCount && this.fileBar(j) < to; ++j) {
      const v = values[this.fileBar(j)];
      if (v === v && v !== empty) return true;
    }
    return false;
  }

  // The volume keeps to the bottom fifth of the price pane.
  #volumeRange({ defaultRange: r }) {
    const to = Math.max(r.to, 0) * 5 || 1;
    return { ...r, from: 0, to, range: to, realFrom: 0, realTo: to, realRange: to, displayFrom: 0, displayTo: to, displayRange: to };
  }

  // The time axis: calendar boundaries in the display zone, or bar numbers.
  // Bars are counted as drawn (g, from the oldest); the library's are g - offset.
  #timeTicks({ bounding }) {
    const d = this.data;
    if (!d || !this.objects.length) return (this.marks = []);
    const kc = this.kc, { realFrom, realTo } = kc.getVisibleRange();
    const g0 = Math.max(0, this.offset + realFrom - 1), g1 = Math.min(this.drawnCount, this.offset + realTo + 1);
    const xOf = (g) => kc.convertToPixel({ dataIndex: g - this.offset }, { paneId: PRICE }).x;
    const place = { left: 0, right: bounding.width, width: textWidth };
    let marks;
    if (d.times) {
      // The first bar here is the one before the view: a boundary needs it.
      const times = new Float64Array(g1 - g0);
      for (let g = g0; g < g1; ++g) times[g - g0] = d.times[this.fileBar(g)];
      marks = timeMarks(times, 0, g1 - g0, { ...place, xOf: (b) => xOf(b + g0), zone: this.zone }).map((m) => ({ ...m, bar: m.bar + g0 }));
    } else {
      marks = barMarks(g0, g1, { ...place, xOf, format: (g) => formatValue(this.fileBar(g), 1) });
    }
    marks = marks.filter((m) => m.bar >= this.offset);
    this.marks = marks.map((m) => ({ bar: this.fileBar(m.bar), level: m.level, text: m.text, x: xOf(m.bar) }));
    return this.marks.map((m) => ({ coord: m.x, value: m.bar, text: m.text }));
  }

  #formatDate(timestamp, type) {
    const d = this.data;
    if (!d) return '';
    if (!d.times) return `bar ${formatValue(timestamp, 1)}`;
    const text = this.zone.formatBar(timestamp, d.intraday);
    return type === 'crosshair' && d.intraday && this.zone.utc ? `${text} UTC` : text;
  }

  setZone(name) {
    this.zone = new Zone(name);
    this.kc.overrideXAxis({ createTicks: (p) => this.#timeTicks(p) });
    this.#legend(this.crosshairBar);
  }

  setLog(log) {
    this.log = log;
    this.kc.overrideYAxis({ paneId: PRICE, id: this.kc.getYAxes({ paneId: PRICE }).find((a) => a.id !== VOLUME_AXIS)?.id,
      name: log ? 'logarithm' : 'normal', createTicks: (p) => this.#valueTicks(PRICE, p) });
  }

  setShown(shown) {
    this.shown = { ...shown };
    this.generation += 1;
    this.#indicators();
  }

  clear() {
    this.data = null;
    this.objects = [];
    this.drawnCount = 0;
    this.offset = 0;
    this.#indicators();
    this.kc.resetData();
    this.legend.textContent = '';
    this.#describe();
  }

  // The bars in view, as the file counts them: from (inclusive) to
  // (exclusive), each with its middle inside the plot.
  get view() {
    if (!this.data || !this.objects.length) return { from: 0, to: 0 };
    const { realFrom, realTo } = this.kc.getVisibleRange();
    const width = this.#plotWidth(), x = (k) => this.kc.convertToPixel({ dataIndex: k }, { paneId: PRICE }).x;
    let a = Math.max(0, realFrom), b = Math.min(this.objects.length, realTo) - 1;
    while (a <= b && x(a) < 0) ++a;
    while (b >= a && x(b) > width) --b;
    if (b < a) return { from: 0, to: 0 };
    return { from: this.fileBar(a + this.offset), to: this.fileBar(b + this.offset) + 1 };
  }

  // Shows the file's bars from..to-1 across the plot (as nearly as the
  // bar space allows: a pixel a bar at least).
  setView(from, to) {
    if (!this.data || !this.drawnCount) return;
    const a = this.#drawnIndex(from), b = Math.max(a + 1, this.#drawnIndex(to - 1) + 1);
    if (a < this.offset) {
      this.pendingView = { from, to };
      this.offset = Math.max(0, a - 256);
      this.objects = this.#objects(this.offset, this.drawnCount);
      this.kc.resetData();
      return;
    }
    const width = this.#plotWidth(), space = Math.max(MIN_SPACE, Math.min(MAX_SPACE, width / (b - a)));
    this.kc.setBarSpace(space);
    // The last bar's middle half a bar inside the right edge.
    const x = this.kc.convertToPixel({ dataIndex: b - 1 - this.offset }, { paneId: PRICE }).x;
    this.kc.scrollByDistance(width - space / 2 - x);
  }

  // The latest bars, as many as fit at the smallest bar space (all of a
  // short file).
  reset() {
    if (!this.data || !this.drawnCount) return;
    const n = this.#fitCount();
    const width = this.#plotWidth() - 24;
    this.kc.setBarSpace(Math.max(MIN_SPACE, Math.min(START_SPACE, width / n)));
    this.kc.scrollToRealTime();
  }

  pan(bars) {
    this.kc.scrollByDistance(bars * this.kc.getBarSpace().bar);
  }

  zoom(scale) {
    const width = this.#plotWidth();
    this.kc.zoomAtCoordinate(scale, { x: width / 2, y: 10 });
  }

  // The first bars, as many as are in view now (older ones loaded first).
  home() {
    this.setView(0, Math.max(1, this.view.to - this.view.from));
  }

  end() {
    this.kc.scrollToRealTime();
  }

  // The file's bar under the chart's x (px from the chart's left), or -1.
  barAt(x) {
    if (!this.data || !this.objects.length) return -1;
    const p = this.kc.convertFromPixel([{ x, y: 10 }], { paneId: PRICE })[0];
    const k = p?.dataIndex;
    return Number.isInteger(k) && k >= 0 && k < this.objects.length ? this.fileBar(k + this.offset) : -1;
  }

  // The x of the file's bar i (px from the chart's left), or NaN where the
  // chart does not have it.
  xOf(i) {
    if (!this.data || !this.objects.length) return NaN;
    const k = this.#drawnIndex(i) - this.offset;
    if (k < 0 || this.fileBar(k + this.offset) !== i) return NaN;
    return this.kc.convertToPixel({ dataIndex: k }, { paneId: PRICE }).x;
  }

  #keyboard() {
    const c = this.container;
    c.tabIndex = 0;
    c.setAttribute('role', 'img');
    c.setAttribute('aria-roledescription', 'chart');
    c.setAttribute('aria-keyshortcuts', 'ArrowLeft ArrowRight + - Home End');
    c.addEventListener('keydown', (e) => {
      if (e.altKey || e.ctrlKey || e.metaKey || !this.data) return;
      const span = Math.max(1, this.view.to - this.view.from);
      const step = Math.max(1, Math.round(span / (e.shiftKey ? 2 : 10)));
      const act = {
        ArrowLeft: () => this.pan(step), ArrowRight: () => this.pan(-step),
        '+': () => this.zoom(1.25), '=': () => this.zoom(1.25), '-': () => this.zoom(0.8), _: () => this.zoom(0.8),
        Home: () => this.home(), End: () => this.end(),
      }[e.key];
      if (!act) return;
      e.preventDefault();
      act();
    });
  }

  // The library says where the crosshair went (x in px), not its bar.
  #crosshair(c) {
    this.crosshairMoves = (this.crosshairMoves ?? 0) + 1;
    this.crosshairBar = c && Number.isFinite(c.x) ? this.barAt(c.x) : -1;
    this.#legend(this.crosshairBar);
  }

  #viewChanged() {
    if (!this.data) return;
    if (this.crosshairBar < 0) this.#legend(-1);
    this.#describe();
    this.onView?.(this.view);
  }

  // The legend: the crosshair's bar, else the last bar in view.
  #legend(at) {
    const d = this.data;
    if (!d) return;
    const i = at >= 0 ? at : Math.max(0, this.view.to - 1);
    const empty = this.empty;
    const v = (a) => (a && a[i] === a[i] && a[i] !== empty ? formatReading(a[i]) : '–');
    const parts = [d.times ? this.zone.formatBar(d.times[i], d.intraday) + (d.intraday || !this.zone.utc ? ` ${this.zone.utc ? 'UTC' : this.zone.name}` : '') : `bar ${formatValue(i, 1)}`];
    if (d.open && d.high && d.low) parts.push(`O ${v(d.open)} H ${v(d.high)} L ${v(d.low)} C ${v(d.close)}`);
    else parts.push(`${d.column ?? d.name} ${v(d.price)}`);
    if (d.volume) parts.push(`Vol ${d.volume[i] === d.volume[i] ? formatValue(d.volume[i], 1) : '–'}`);
    parts.push(`Velocity ${v(d.vel)}`, `Acceleration ${v(d.acc)}`);
    const text = parts.join('  ·  ');
    if (this.legend.textContent !== text) this.legend.textContent = text;
  }

  // The text alternative: what is in view, its dates and last values.
  #describe() {
    const d = this.data;
    if (!d || !this.objects.length) {
      this.container.setAttribute('aria-label', 'Chart: no data');
      this.summary = 'Chart: no data';
      return;
    }
    const { from, to } = this.view;
    if (to <= from) return;
    const last = to - 1, empty = this.empty;
    const when = (i) => (d.times ? this.zone.formatBar(d.times[i], d.intraday) : `bar ${formatValue(i, 1)}`);
    const read = (a, i) => (a[i] === a[i] && a[i] !== empty ? formatReading(a[i]) : 'no value');
    const shown = to - from;
    const text = `${d.name}: ${formatValue(shown, 1)} ${shown === 1 ? 'bar' : 'bars'} from ${when(from)} to ${when(last)}`
      + `${d.times ? ` (${this.zone.name})` : ''}; last close ${read(d.price, last)}, average velocity ${read(d.vel, last)}, `
      + `average acceleration ${read(d.acc, last)} (Length ${d.length}, Smooth ${d.smooth})`;
    this.summary = text;
    if (this.container.getAttribute('aria-label') !== text) this.container.setAttribute('aria-label', text);
  }

  // The element of the time axis ('x-axis') or of a pane's value axis
  // ('price', 'vel', 'acc'), for the tests.
  element(which) {
    if (which === 'x-axis') return this.kc.getDom('x_axis_pane', 'main');
    return this.kc.getDom({ price: PRICE, vel: VEL, acc: ACC }[which], 'yAxis');
  }

  // The value labels of a pane's axis as it draws them.
  valueLabels(which) {
    const axis = this.kc.getYAxes({ paneId: { price: PRICE, vel: VEL, acc: ACC }[which] }).find((a) => a.id !== VOLUME_AXIS);
    return axis ? axis.getTicks().map((t) => t.text) : [];
  }

  setPaneHeight(height) {
    this.paneHeight = height;
    for (const id of [VEL, ACC]) if (this.kc.getIndicators({ paneId: id }).length) this.kc.setPaneOptions({ id, height });
  }
}
