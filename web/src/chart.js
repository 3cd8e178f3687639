// A trader's chart on one canvas: the price (candles when open, high and
// low are there, else a line) with the volume under it, then the velocity
// and the acceleration, sharing the time axis, the view and a crosshair whose
// values show in one legend. Wheel or pinch zooms, drag pans, reset shows all.
// Each redraw walks only the bars in view, folding the bars that share a
// pixel column into one, so 10^6 bars cost a few milliseconds.

const UP = '#089981', DOWN = '#f23645', GRID = '#eceff3', AXIS = '#5d6470', CROSS = '#7b8190';
const FONT = '12px system-ui, -apple-system, "Segoe UI", sans-serif';
const X_AXIS = 22, GAP = 8, RIGHT = 8, MIN_BARS = 8;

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

const pad2 = (n) => String(n).padStart(2, '0');
export function formatTime(ms, intraday) {
  const d = new Date(ms);
  const day = `${d.getUTCFullYear()}-${pad2(d.getUTCMonth() + 1)}-${pad2(d.getUTCDate())}`;
  return intraday ? `${day} ${pad2(d.getUTCHours())}:${pad2(d.getUTCMinutes())}` : day;
}

// Label of an x tick: as coarse as the span in view allows.
function timeLabel(ms, spanMs, intraday) {
  const d = new Date(ms);
  if (spanMs > 3 * 365 * 864e5) return String(d.getUTCFullYear());
  if (spanMs > 90 * 864e5) return `${d.getUTCFullYear()}-${pad2(d.getUTCMonth() + 1)}`;
  if (!intraday || spanMs > 5 * 864e5) return formatTime(ms, false);
  return `${pad2(d.getUTCMonth() + 1)}-${pad2(d.getUTCDate())} ${pad2(d.getUTCHours())}:${pad2(d.getUTCMinutes())}`;
}

const missing = (v, empty) => v !== v || v === empty;

export class Chart {
  constructor(container, legend, { empty = NaN } = {}) {
    this.container = container;
    this.legend = legend;
    this.empty = empty;
    this.canvas = document.createElement('canvas');
    this.canvas.className = 'chart';
    container.replaceChildren(this.canvas);
    this.ctx = this.canvas.getContext('2d');
    this.data = null;
    this.folds = new Map();
    this.view = { lo: 0, hi: 1 };
    this.pointer = null; // { x, y } in CSS pixels while hovering
    this.pending = false;
    this.draws = 0;
    this.lastDrawMs = 0;
    this.onDraw = null;
    this.#listen();
    new ResizeObserver(() => this.#resize()).observe(container);
    this.#resize();
  }

  // Panel heights stay as they are at every width; a narrow screen gets a
  // shorter price panel only below 480 px.
  #layout() {
    const width = this.width;
    const price = width < 480 ? 260 : 320, small = width < 480 ? 130 : 150;
    const panels = [
      { key: 'price', top: 0, height: price },
      { key: 'vel', top: price + GAP, height: small },
      { key: 'acc', top: price + small + 2 * GAP, height: small },
    ];
    return { panels, height: price + 2 * small + 2 * GAP + X_AXIS };
  }

  #resize() {
    const width = Math.max(280, Math.floor(this.container.clientWidth));
    if (width === this.width) return;
    this.width = width;
    const { height } = this.#layout();
    const ratio = window.devicePixelRatio || 1;
    this.height = height;
    this.canvas.width = Math.round(width * ratio);
    this.canvas.height = Math.round(height * ratio);
    this.canvas.style.width = `${width}px`;
    this.canvas.style.height = `${height}px`;
    this.ratio = ratio;
    this.request();
  }

  /**
   * data: { count, times (ms, or null for bar numbers), intraday, price,
   * open, high, low (or null), volume (or null), vel, acc, name }. keepView
   * keeps the bars in view (a new Length), else all bars are shown.
   */
  setData(data, keepView = false) {
    const had = this.data;
    this.data = data;
    if (!keepView || !had || had.count !== data.count) this.reset(false);
    this.request();
  }

  clear() {
    this.data = null;
    this.request();
  }

  reset(redraw = true) {
    const n = this.data ? this.data.count : 1;
    this.view = { lo: 0, hi: Math.max(n, 1) };
    if (redraw) this.request();
  }

  request() {
    if (this.pending) return;
    this.pending = true;
    requestAnimationFrame(() => {
      this.pending = false;
      this.draw();
    });
  }

  // Zoom by factor (< 1 zooms in) around the bar under CSS pixel x.
  zoom(factor, x) {
    if (!this.data) return;
    const { lo, hi } = this.view, n = this.data.count;
    const span = hi - lo, plot = this.#plot();
    const at = lo + ((x - plot.left) / plot.width) * span;
    const next = Math.min(n, Math.max(Math.min(MIN_BARS, n), span * factor));
    const f = (at - lo) / span;
    this.#setView(at - f * next, at - f * next + next);
  }

  // Move the view by dx CSS pixels (drag right shows older bars).
  pan(dx, from = this.view) {
    if (!this.data) return;
    const span = from.hi - from.lo, plot = this.#plot();
    const shift = (-dx / plot.width) * span;
    this.#setView(from.lo + shift, from.hi + shift);
  }

  #setView(lo, hi) {
    const n = this.data.count, span = hi - lo;
    if (lo < 0) [lo, hi] = [0, span];
    if (hi > n) [lo, hi] = [n - span, n];
    this.view = { lo: Math.max(0, lo), hi: Math.min(n, hi) };
    this.request();
  }

  #plot() {
    const left = this.gutter ?? 60;
    return { left, width: Math.max(10, this.width - left - RIGHT) };
  }

  // The bar under CSS pixel x, or -1.
  barAt(x) {
    if (!this.data) return -1;
    const { lo, hi } = this.view, plot = this.#plot();
    const i = Math.floor(lo + ((x - plot.left) / plot.width) * (hi - lo));
    return i >= Math.floor(lo) && i < Math.ceil(hi) && i >= 0 && i < this.data.count ? i : -1;
  }

  #listen() {
    const c = this.canvas;
    c.style.touchAction = 'none';
    const pointers = new Map();
    let gesture = null;
    const local = (e) => {
      const r = c.getBoundingClientRect();
      return { x: e.clientX - r.left, y: e.clientY - r.top };
    };
    c.addEventListener('wheel', (e) => {
      e.preventDefault();
      this.zoom(Math.exp(Math.max(-300, Math.min(300, e.deltaY)) * 0.002), local(e).x);
    }, { passive: false });
    c.addEventListener('pointerdown', (e) => {
      c.setPointerCapture(e.pointerId);
      pointers.set(e.pointerId, local(e));
      gesture = this.#startGesture(pointers);
    });
    c.addEventListener('pointermove', (e) => {
      const p = local(e);
      if (pointers.has(e.pointerId)) {
        pointers.set(e.pointerId, p);
        this.#moveGesture(gesture, pointers);
      }
      this.pointer = e.pointerType === 'mouse' || pointers.size === 1 ? p : null;
      this.request();
    });
    const end = (e) => {
      pointers.delete(e.pointerId);
      gesture = this.#startGesture(pointers);
      if (e.pointerType !== 'mouse') this.pointer = null;
      this.request();
    };
    c.addEventListener('pointerup', end);
    c.addEventListener('pointercancel', end);
    c.addEventListener('pointerleave', () => {
      this.pointer = null;
      this.request();
    });
    c.addEventListener('dblclick', () => this.reset());
  }

  #startGesture(pointers) {
    const points = [...pointers.values()];
    if (points.length === 0) return null;
    const view = { ...this.view };
    if (points.length === 1) return { kind: 'pan', x: points[0].x, view };
    const [a, b] = points;
    return { kind: 'pinch', distance: Math.max(10, Math.abs(a.x - b.x)), mid: (a.x + b.x) / 2, view };
  }

  #moveGesture(g, pointers) {
    if (!g || !this.data) return;
    const points = [...pointers.values()];
    if (g.kind === 'pan' && points.length === 1) {
      this.pan(points[0].x - g.x, g.view);
    } else if (g.kind === 'pinch' && points.length >= 2) {
      const [a, b] = points;
      const distance = Math.max(10, Math.abs(a.x - b.x)), mid = (a.x + b.x) / 2;
      this.view = { ...g.view };
      this.zoom(g.distance / distance, g.mid);
      this.pan(mid - g.mid);
    }
  }

  draw() {
    const start = performance.now();
    const ctx = this.ctx, { panels } = this.#layout();
    ctx.setTransform(this.ratio, 0, 0, this.ratio, 0, 0);
    ctx.clearRect(0, 0, this.width, this.height);
    ctx.font = FONT;
    const d = this.data;
    if (!d || d.count === 0) {
      this.legend.textContent = '';
      this.gutter = 60;
      this.lastDrawMs = performance.now() - start;
      return;
    }
    // The visible bars, the scales, then the gutter wide enough for every label.
    const from = Math.max(0, Math.floor(this.view.lo)), to = Math.min(d.count, Math.ceil(this.view.hi));
    const candles = d.open && d.high && d.low;
    const plot0 = this.#plot(), perBar0 = plot0.width / (this.view.hi - this.view.lo);
    // The folds depend on the gutter only through x: fold with the last
    // gutter, and again in the rare draw where it changes.
    const fold = (plot, perBar) => {
      const xOf = (i) => plot.left + (i + 0.5 - this.view.lo) * perBar;
      return {
        price: candles ? this.#fold('price', [d.open, d.high, d.low, d.close], from, to, perBar, xOf) : this.#fold('price', [d.price], from, to, perBar, xOf),
        volume: d.volume ? this.#fold('volume', [d.volume], from, to, perBar, xOf) : null,
        vel: this.#fold('vel', [d.vel], from, to, perBar, xOf),
        acc: this.#fold('acc', [d.acc], from, to, perBar, xOf),
      };
    };
    let folded = fold(plot0, perBar0);
    const ranges = { price: this.#range(folded.price), vel: this.#range(folded.vel), acc: this.#range(folded.acc) };
    const scales = {};
    let widest = 0;
    for (const p of panels) {
      const r = ranges[p.key];
      const ticks = niceTicks(r.min, r.max, Math.max(2, Math.floor(p.height / 36)));
      const labels = ticks.ticks.map((t) => formatValue(t, ticks.step));
      for (const l of labels) widest = Math.max(widest, ctx.measureText(l).width);
      scales[p.key] = { ...r, ticks: ticks.ticks, labels, step: ticks.step };
    }
    this.gutter = Math.ceil(widest) + 12;
    const plot = this.#plot();
    const span = this.view.hi - this.view.lo, perBar = plot.width / span;
    const xOf = (i) => plot.left + (i + 0.5 - this.view.lo) * perBar;
    if (plot.left !== plot0.left) {
      this.folds.clear();
      folded = fold(plot, perBar);
    }

    for (const p of panels) {
      const s = scales[p.key];
      const yOf = (v) => p.top + 4 + (1 - (v - s.min) / (s.max - s.min || 1)) * (p.height - 8);
      p.yOf = yOf;
      // Where a tick's label goes: beside its line, kept inside the panel.
      p.labelY = (t) => Math.min(p.top + p.height - 6, Math.max(p.top + 6, Math.round(yOf(t)) + 0.5));
      p.scale = s;
      ctx.strokeStyle = GRID;
      ctx.lineWidth = 1;
      ctx.fillStyle = AXIS;
      ctx.textAlign = 'right';
      ctx.textBaseline = 'middle';
      s.ticks.forEach((t, k) => {
        const y = Math.round(yOf(t)) + 0.5;
        ctx.beginPath();
        ctx.moveTo(plot.left, y);
        ctx.lineTo(plot.left + plot.width, y);
        ctx.stroke();
        ctx.fillText(s.labels[k], plot.left - 6, p.labelY(t));
      });
      ctx.save();
      ctx.beginPath();
      ctx.rect(plot.left, p.top, plot.width, p.height);
      ctx.clip();
      if (p.key === 'price') {
        if (folded.volume) this.#volume(p, folded.volume, perBar);
        if (candles) this.#candles(folded.price, perBar, yOf);
        else this.#line(folded.price, yOf, '#2962ff');
      } else {
        if (s.min < 0 && s.max > 0) {
          ctx.strokeStyle = '#c5cad3';
          const y = Math.round(yOf(0)) + 0.5;
          ctx.beginPath();
          ctx.moveTo(plot.left, y);
          ctx.lineTo(plot.left + plot.width, y);
          ctx.stroke();
        }
        this.#line(folded[p.key], yOf, p.key === 'vel' ? '#0a7d3b' : '#b3261e');
      }
      ctx.restore();
      ctx.strokeStyle = '#d5d9e0';
      ctx.strokeRect(plot.left + 0.5, p.top + 0.5, plot.width - 1, p.height - 1);
      ctx.fillStyle = '#333';
      ctx.textAlign = 'left';
      ctx.textBaseline = 'top';
      ctx.fillText(p.key === 'price' ? d.name : p.key === 'vel' ? 'Average velocity' : 'Average acceleration', plot.left + 6, p.top + 5);
    }
    this.#xAxis(panels, plot, from, to, xOf, perBar);
    this.#crosshair(panels, plot, xOf);
    this.draws += 1;
    this.lastDrawMs = performance.now() - start;
    this.onDraw?.();
  }

  // The bars in view as columns: one a bar, or, where bars share a pixel
  // column, one a column holding their first, last, lowest and highest
  // values (for candles: first open, highest high, lowest low, last close).
  // Kept until the view or the arrays change: a new Length folds only the
  // two indicators again.
  #fold(name, arrays, from, to, perBar, xOf) {
    const key = `${from}|${to}|${perBar}|${this.view.lo}|${this.width}`;
    const hit = this.folds.get(name);
    if (hit && hit.key === key && hit.arrays.every((a, i) => a === arrays[i])) return hit.result;
    const result = arrays.length === 4 ? this.#foldCandles(arrays, from, to, perBar, xOf) : this.#foldLine(arrays[0], from, to, perBar, xOf);
    this.folds.set(name, { key, arrays, result });
    return result;
  }

  #foldLine(a, from, to, perBar, xOf) {
    const empty = this.empty, wide = perBar < 1;
    const size = wide ? Math.floor(to * perBar) - Math.floor(from * perBar) + 1 : to - from;
    const x = new Float32Array(size), first = new Float32Array(size), last = new Float32Array(size);
    const min = new Float32Array(size), max = new Float32Array(size), joined = new Uint8Array(size);
    const x0 = xOf(0), base = Math.floor(from * perBar);
    let count = 0, column = -1, lo = Infinity, hi = -Infinity, broken = true;
    for (let i = from; i < to; ++i) {
      const v = a[i];
      if (v !== v || v === empty) {
        broken = true;
        continue;
      }
      if (v < lo) lo = v;
      if (v > hi) hi = v;
      const c = wide ? Math.floor(i * perBar) - base : i - from;
      if (c !== column) {
        column = c;
        x[count] = wide ? x0 + base + c : xOf(i);
        first[count] = min[count] = max[count] = v;
        joined[count] = broken ? 0 : 1;
        ++count;
      } else {
        const k = count - 1;
        if (v < min[k]) min[k] = v;
        if (v > max[k]) max[k] = v;
      }
      last[count - 1] = v;
      broken = false;
    }
    return { count, x, first, last, min, max, joined, lo, hi };
  }

  #foldCandles([o, h, l, c], from, to, perBar, xOf) {
    const empty = this.empty, wide = perBar < 1;
    const size = wide ? Math.floor(to * perBar) - Math.floor(from * perBar) + 1 : to - from;
    const x = new Float32Array(size), open = new Float32Array(size), high = new Float32Array(size);
    const low = new Float32Array(size), close = new Float32Array(size);
    const x0 = xOf(0), base = Math.floor(from * perBar);
    let count = 0, column = -1, lo = Infinity, hi = -Infinity;
    for (let i = from; i < to; ++i) {
      const oi = o[i], hi_ = h[i], li = l[i], ci = c[i];
      if (oi !== oi || ci !== ci || hi_ !== hi_ || li !== li || oi === empty || ci === empty) continue;
      if (li < lo) lo = li;
      if (hi_ > hi) hi = hi_;
      const k = wide ? Math.floor(i * perBar) - base : i - from;
      if (k !== column) {
        column = k;
        x[count] = wide ? x0 + base + k : xOf(i);
        open[count] = oi;
        high[count] = hi_;
        low[count] = li;
        ++count;
      } else {
        const j = count - 1;
        if (hi_ > high[j]) high[j] = hi_;
        if (li < low[j]) low[j] = li;
      }
      close[count - 1] = ci;
    }
    return { count, x, open, high, low, close, lo, hi };
  }

  #range(folded) {
    let { lo: min, hi: max } = folded;
    if (min === Infinity) return { min: 0, max: 1 };
    if (min === max) return { min: min - (Math.abs(min) || 1) * 0.05, max: max + (Math.abs(max) || 1) * 0.05 };
    const pad = (max - min) * 0.04;
    return { min: min - pad, max: max + pad };
  }

  // A line through the columns; a bar without a value breaks it.
  #line(f, yOf, color) {
    const ctx = this.ctx;
    ctx.strokeStyle = color;
    ctx.lineWidth = 1.25;
    ctx.beginPath();
    for (let k = 0; k < f.count; ++k) {
      const x = f.x[k];
      if (f.joined[k]) ctx.lineTo(x, yOf(f.first[k])); else ctx.moveTo(x, yOf(f.first[k]));
      if (f.min[k] !== f.max[k]) {
        ctx.lineTo(x, yOf(f.min[k]));
        ctx.lineTo(x, yOf(f.max[k]));
        ctx.lineTo(x, yOf(f.last[k]));
      }
    }
    ctx.stroke();
  }

  #candles(f, perBar, yOf) {
    const ctx = this.ctx;
    const body = Math.max(1, Math.min(24, perBar * 0.7));
    ctx.lineWidth = 1;
    // Two passes, one colour each: fewer state changes.
    for (const up of [true, false]) {
      ctx.fillStyle = ctx.strokeStyle = up ? UP : DOWN;
      ctx.beginPath();
      for (let k = 0; k < f.count; ++k) {
        if ((f.close[k] >= f.open[k]) !== up) continue;
        const px = Math.round(f.x[k]) + 0.5;
        ctx.moveTo(px, yOf(f.high[k]));
        ctx.lineTo(px, yOf(f.low[k]));
      }
      ctx.stroke();
      if (body < 2) continue;
      for (let k = 0; k < f.count; ++k) {
        const o = f.open[k], c = f.close[k];
        if ((c >= o) !== up) continue;
        const top = yOf(Math.max(o, c)), bottom = yOf(Math.min(o, c));
        ctx.fillRect(Math.round(f.x[k] - body / 2), top, Math.round(body), Math.max(1, bottom - top));
      }
    }
  }

  // Volume bars along the bottom fifth of the price panel.
  #volume(p, f, perBar) {
    const ctx = this.ctx;
    if (!(f.hi > 0)) return;
    const base = p.top + p.height - 1, height = p.height * 0.2, w = Math.max(1, perBar * 0.7);
    ctx.fillStyle = 'rgba(120, 132, 150, 0.35)';
    ctx.beginPath();
    for (let k = 0; k < f.count; ++k) {
      const v = f.max[k];
      if (v > 0) ctx.rect(f.x[k] - w / 2, base - (v / f.hi) * height, w, (v / f.hi) * height);
    }
    ctx.fill();
  }

  #xAxis(panels, plot, from, to, xOf, perBar) {
    const ctx = this.ctx, d = this.data;
    const bottom = panels[panels.length - 1];
    const y = bottom.top + bottom.height + 4;
    const spanMs = d.times ? d.times[Math.max(from, to - 1)] - d.times[from] : 0;
    const sample = d.times ? timeLabel(d.times[from], spanMs, d.intraday) : formatValue(to, 1);
    const room = ctx.measureText(sample).width + 24;
    const { step } = niceTicks(0, Math.max(1, (to - from)), Math.max(1, Math.floor(plot.width / room)));
    const barStep = Math.max(1, Math.round(step));
    ctx.fillStyle = AXIS;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'top';
    ctx.strokeStyle = GRID;
    let lastRight = -Infinity;
    for (let i = Math.ceil(from / barStep) * barStep; i < to; i += barStep) {
      const x = xOf(i);
      if (x < plot.left || x > plot.left + plot.width) continue;
      const label = d.times ? timeLabel(d.times[i], spanMs, d.intraday) : formatValue(i, 1);
      const w = ctx.measureText(label).width;
      const cx = Math.min(plot.left + plot.width - w / 2, Math.max(plot.left + w / 2, x));
      if (cx - w / 2 < lastRight + 8) continue;
      lastRight = cx + w / 2;
      for (const p of panels) {
        ctx.beginPath();
        ctx.moveTo(Math.round(x) + 0.5, p.top + 1);
        ctx.lineTo(Math.round(x) + 0.5, p.top + p.height - 1);
        ctx.stroke();
      }
      ctx.fillText(label, cx, y);
    }
  }

  // The crosshair, and the legend for the bar under it (else the last bar).
  #crosshair(panels, plot, xOf) {
    const ctx = this.ctx, d = this.data;
    const at = this.pointer ? this.barAt(this.pointer.x) : -1;
    const bar = at >= 0 ? at : d.count - 1;
    this.#legend(bar);
    if (at < 0) return;
    const x = Math.round(xOf(at)) + 0.5;
    ctx.strokeStyle = CROSS;
    ctx.setLineDash([4, 3]);
    ctx.lineWidth = 1;
    for (const p of panels) {
      ctx.beginPath();
      ctx.moveTo(x, p.top);
      ctx.lineTo(x, p.top + p.height);
      ctx.stroke();
    }
    const py = this.pointer.y;
    const hovered = panels.find((p) => py >= p.top && py <= p.top + p.height);
    if (hovered) {
      ctx.beginPath();
      ctx.moveTo(plot.left, Math.round(py) + 0.5);
      ctx.lineTo(plot.left + plot.width, Math.round(py) + 0.5);
      ctx.stroke();
      ctx.setLineDash([]);
      const s = hovered.scale;
      const value = s.min + (1 - (py - hovered.top - 4) / (hovered.height - 8)) * (s.max - s.min);
      const label = formatValue(value, s.step / 10);
      const w = Math.min(plot.left - 2, ctx.measureText(label).width + 8);
      // A tick label the box would half cover goes, rather than peek out
      // above or below it (the box is 18 px high, a label about 14).
      for (const t of s.ticks) {
        const ty = hovered.labelY(t);
        if (Math.abs(ty - py) < 9 + 7) ctx.clearRect(0, ty - 8, plot.left - 1, 16);
      }
      ctx.fillStyle = '#333a45';
      ctx.fillRect(plot.left - w - 1, py - 9, w, 18);
      ctx.fillStyle = '#fff';
      ctx.textAlign = 'right';
      ctx.textBaseline = 'middle';
      ctx.fillText(label, plot.left - 5, py);
    }
    ctx.setLineDash([]);
  }

  #legend(i) {
    const d = this.data, empty = this.empty;
    const v = (a) => (a && !missing(a[i], empty) ? formatReading(a[i]) : '–');
    const parts = [d.times ? formatTime(d.times[i], d.intraday) + (d.intraday ? ' UTC' : '') : `bar ${formatValue(i, 1)}`];
    if (d.open && d.high && d.low) parts.push(`O ${v(d.open)} H ${v(d.high)} L ${v(d.low)} C ${v(d.close)}`);
    else parts.push(`${d.name} ${v(d.price)}`);
    if (d.volume) parts.push(`Vol ${d.volume[i] === d.volume[i] ? formatValue(d.volume[i], 1) : '–'}`);
    parts.push(`Velocity ${v(d.vel)}`, `Acceleration ${v(d.acc)}`);
    const text = parts.join('  ·  ');
    if (this.legend.textContent !== text) this.legend.textContent = text;
  }
}
