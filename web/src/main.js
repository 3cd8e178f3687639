// The chart page: a price file in, both indicators computed by the library
// in the browser, drawn as a trader's chart (chart.js). The file is read
// by the package's reader (the zarn tool's, in the module; csv.js), under
// the reader's choices as controls: the price column, the date column or
// none, the decimal mark and the date form. A file that cannot be read is
// an error in #status naming the line and the control that reads it, and
// clears the chart. The settings live in the URL's hash; the shown series
// can be saved as CSV; a file can be dropped on the page.
import { Zarn, EMPTY_VALUE } from 'zarn';
import { readPrices } from './csv.js';
import { Chart, formatValue, float32Text } from './chart.js';
import { ZONES, checkZone } from './time.js';
import { readHash, writeHash } from './hash.js';

const $ = (id) => document.getElementById(id);
const status = $('status');
const narrow = window.matchMedia('(max-width: 600px)');
const darkScheme = window.matchMedia('(prefers-color-scheme: dark)');

const state = { bytes: null, name: '', file: null, error: null, vel: null, acc: null, length: 0, smooth: 0, computeMs: 0 };
const timings = { readMs: 0, computeMs: 0, drawMs: 0, inputToDrawMs: 0, fileToChartMs: 0 };
let zarn = null;
let chart = null;
let pending = null; // what the next draw finishes: { kind, start }
// Settings from the URL still to apply to the file they name: { file, column, from, to }.
let restore = null;
let theme = null; // 'light' or 'dark' when chosen, else the colour scheme's

function show(text, kind = '') {
  status.textContent = text;
  status.classList.toggle('error', kind === 'error');
  status.classList.toggle('warning', kind === 'warning');
}

function summary() {
  $('summary').textContent = state.file
    ? `${state.name} · ${state.file.columnName} · Length ${$('length').value} · Smooth ${$('smooth').value}`
    : 'Settings';
}

function describeFile(f) {
  const parts = [`${formatValue(f.rows, 1)} bars`];
  if (f.gapRows) parts.push(`${formatValue(f.gapRows, 1)} gap ${f.gapRows === 1 ? 'row' : 'rows'} skipped (the first at line ${f.firstGapLine})`);
  if (f.reversed) parts.push('newest-first rows put in time order');
  if (!f.times) parts.push('no dates: bar numbers');
  if (f.note) parts.push(f.note);
  if (f.warning) parts.push(f.warning.message);
  return parts;
}

const hasValue = (a) => a.some((v) => v === v && v !== EMPTY_VALUE);

// What a Length leaves no value for, said with the counts; null when both
// indicators have values.
function shortfall(f, length, vel, acc) {
  const bars = f.rows - f.gapRows;
  const had = `${formatValue(bars, 1)} ${bars === 1 ? 'bar' : 'bars'}${f.gapRows ? ' with a price' : ''}`;
  if (bars <= length) return `Length ${length} needs more than ${formatValue(length, 1)} bars; the file has ${had}`;
  if (!hasValue(vel)) return `Length ${length} needs more than ${formatValue(length + 1, 1)} bars for a velocity past its seed; the file has ${had}`;
  if (!hasValue(acc)) return `Length ${length} needs more than ${formatValue(2 * length + 1, 1)} bars for an acceleration; the file has ${had}`;
  return null;
}

// Both indicators over the file's prices; the chart keeps its view.
function recompute(start = performance.now(), kind = 'input') {
  const f = state.file;
  if (!f) return;
  const length = Number($('length').value), smooth = Number($('smooth').value);
  let vel, acc;
  try {
    const t0 = performance.now();
    // Raw markers kept: the page's results are the library's bits.
    vel = zarn.avgVel(f.values, length, smooth, { empty: null });
    acc = zarn.avgAcc(f.values, length, smooth, { empty: null });
    timings.computeMs = state.computeMs = performance.now() - t0;
  } catch (e) {
    show(e.message, 'error');
    return;
  }
  Object.assign(state, { vel, acc, length, smooth });
  // The velocity's first value is its seed, in price units: not drawn.
  const shown = vel.slice();
  const seed = shown.findIndex((v) => v === v && v !== EMPTY_VALUE);
  if (seed >= 0) shown[seed] = EMPTY_VALUE;
  pending = { kind, start };
  let view = null;
  if (kind === 'file' && restore && restore.file === state.name) {
    view = rangeOf(f, restore);
    restore = null;
  }
  chart.setData({
    count: f.rows, times: f.times, intraday: f.intraday, column: f.columnName,
    name: state.name === f.columnName ? f.columnName : `${f.columnName} · ${state.name}`,
    price: f.values, open: f.open, high: f.high, low: f.low, close: f.close, volume: f.volume, vel: shown, acc, length, smooth,
  }, { keepView: kind === 'input', view });
  summary();
  const missing = shortfall(f, length, shown, acc);
  const done = `velocity and acceleration in ${state.computeMs.toFixed(2)} ms (${zarn.kernel})`;
  if (missing) show([...describeFile(f), missing].join(' · '), 'warning');
  else show([...describeFile(f), done].join(' · '));
  window.zarnPage.updates += 1;
  saveHash();
}

// The bars a saved range names, by time (or bar number).
function rangeOf(f, saved) {
  if (saved.from === undefined || saved.to === undefined) return null;
  const find = (t) => {
    if (!f.times) return Math.max(0, Math.min(f.rows, Math.round(t)));
    let lo = 0, hi = f.rows;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (f.times[mid] < t) lo = mid + 1; else hi = mid;
    }
    return lo;
  };
  const from = find(saved.from), to = Math.max(from + 1, f.times ? find(saved.to + 1) : find(saved.to));
  return from < f.rows ? { from, to: Math.min(f.rows, to) } : null;
}

function fillColumns(names, numeric, chosen) {
  const select = $('column');
  const choices = numeric.length ? numeric : names.map((_, i) => i);
  const options = choices.map((i) => new Option(names[i], String(i + 1)));
  if (chosen === undefined) {
    const ask = new Option('pick one', '', true, true);
    ask.disabled = true;
    options.unshift(ask);
  }
  select.replaceChildren(...options);
  if (chosen !== undefined) select.value = String(chosen + 1);
}

// The date column control: found, none, or a column.
function fillDates(names, chosen) {
  const options = [new Option('found', ''), new Option('none', 'none'), ...names.map((n, i) => new Option(n, String(i + 1)))];
  $('dates').replaceChildren(...options);
  $('dates').value = chosen === undefined ? '' : chosen === null ? 'none' : String(chosen + 1);
}

// The reader's choices as the controls give them; a new file takes the
// URL's column when it has one of that name.
function choices(fresh, name) {
  const options = {};
  const column = $('column').value, dates = $('dates').value, decimal = $('decimal').value, form = $('dateform').value;
  if (!fresh && column) options.column = column;
  if (fresh && restore?.column && restore.file === name) options.column = restore.column;
  if (!fresh && dates) options.date = dates;
  if (decimal) options.decimal = decimal;
  if (form === 'day-first') options.dayFirst = true;
  else if (form === 'format' && $('dateformat').value.trim()) options.dateFormat = $('dateformat').value.trim();
  return options;
}

// A file's bytes: read, checked and drawn, or an error with the chart
// cleared. fresh: a new file, whose columns the controls do not know yet.
function useFile(bytes, name, start = performance.now(), fresh = true) {
  state.bytes = bytes;
  state.name = name;
  let f;
  try {
    const t0 = performance.now();
    try {
      f = readPrices(zarn, bytes, choices(fresh, name));
    } catch (e) {
      // A column the URL names that this file does not have: as found.
      if (!(fresh && restore?.column && restore.file === name)) throw e;
      restore.column = undefined;
      f = readPrices(zarn, bytes, choices(fresh, name));
    }
    timings.readMs = performance.now() - t0;
    state.error = null;
  } catch (e) {
    state.file = state.vel = state.acc = null;
    state.error = { kind: e.kind ?? 'error', line: e.line ?? null, message: e.message };
    chart.clear();
    if (e.names?.length) {
      fillColumns(e.names, e.numericColumns);
      if (fresh) fillDates(e.names);
    } else {
      $('column').replaceChildren();
      $('dates').replaceChildren();
    }
    summary();
    // As the zarn tool says it: "file, line 3: ..." or "file: ...".
    show(`${name}${e.message.startsWith('line ') ? ',' : ':'} ${e.message}`, 'error');
    return;
  }
  state.file = f;
  fillColumns(f.names, f.numericColumns.includes(f.column) ? f.numericColumns : [...f.numericColumns, f.column].sort((a, b) => a - b), f.column);
  fillDates(f.names, f.dateColumn);
  recompute(start, 'file');
}

async function takeFile(file, start = performance.now()) {
  try {
    useFile(new Uint8Array(await file.arrayBuffer()), file.name, start);
  } catch (e) {
    state.file = null;
    chart.clear();
    show(`${file.name}: ${e.message}`, 'error');
  }
}

// The shown series as CSV: the bar's date (UTC) or number, the price and
// both indicators, each the shortest text that reads back as its float32;
// an empty cell where there is no value.
function exportCsv() {
  const f = state.file;
  if (!f || !state.vel) return null;
  const cell = (v) => (v === EMPTY_VALUE ? '' : float32Text(v));
  const price = (v) => (v !== v ? '' : float32Text(v));
  const date = (i) => {
    if (!f.times) return String(i);
    const iso = new Date(f.times[i]).toISOString();
    return f.intraday ? `${iso.slice(0, 19)}Z` : iso.slice(0, 10);
  };
  const lines = [`${f.times ? 'date' : 'bar'},price,avg_vel,avg_acc`];
  const { vel, acc } = state;
  for (let i = 0; i < f.rows; ++i) lines.push(`${date(i)},${price(f.values[i])},${cell(vel[i])},${cell(acc[i])}`);
  return lines.join('\n') + '\n';
}

function download() {
  const text = exportCsv();
  if (text === null) return;
  const base = state.name.replace(/\.[^.]*$/, '') || 'prices';
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([text], { type: 'text/csv' }));
  a.download = `${base}-length${state.length}-smooth${state.smooth}.csv`;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

// The settings into the URL's hash, and back.
let hashTimer = 0;
function saveHash() {
  clearTimeout(hashTimer);
  hashTimer = setTimeout(() => {
    const f = state.file, view = chart.view;
    const settings = {
      length: $('length').value, smooth: $('smooth').value, zone: $('zone').value,
      vel: $('show-vel').checked, acc: $('show-acc').checked, log: $('log').checked, theme,
    };
    if (f && view.to > view.from) {
      Object.assign(settings, { file: state.name, column: f.columnName });
      settings.from = f.times ? f.times[view.from] : view.from;
      settings.to = f.times ? f.times[view.to - 1] : view.to;
      settings.dated = Boolean(f.times);
    }
    const hash = writeHash(settings);
    if (location.hash.slice(1) !== hash) history.replaceState(null, '', `#${hash}`);
  }, 150);
}

function applyHash() {
  const s = readHash(location.hash.slice(1));
  if (s.length !== undefined) $('length').value = String(s.length);
  if (s.smooth !== undefined) $('smooth').value = String(s.smooth);
  if (s.zone && checkZone(s.zone)) $('zone').value = s.zone;
  if (s.vel !== undefined) $('show-vel').checked = s.vel;
  if (s.acc !== undefined) $('show-acc').checked = s.acc;
  if (s.log !== undefined) $('log').checked = s.log;
  if (s.theme) theme = s.theme;
  restore = s.file ? { file: s.file, column: s.column, from: s.from, to: s.to } : null;
}

function fillZones() {
  const own = Intl.DateTimeFormat().resolvedOptions().timeZone;
  const zones = [...ZONES];
  if (own && !zones.includes(own)) zones.splice(1, 0, own);
  $('zone').replaceChildren(...zones.map((z) => new Option(z === 'UTC' ? 'UTC' : z.replace(/_/g, ' '), z)));
}

function currentTheme() {
  return theme ?? (darkScheme.matches ? 'dark' : 'light');
}

function applyTheme() {
  const t = currentTheme();
  document.documentElement.dataset.theme = t;
  $('theme').setAttribute('aria-pressed', String(t === 'dark'));
  $('theme').textContent = t === 'dark' ? 'Light' : 'Dark';
  $('theme').title = t === 'dark' ? 'Light theme' : 'Dark theme';
  chart?.setTheme(t);
}

// What the browser tests read: the last results, bit for bit, and the view.
window.zarnPage = {
  ready: false,
  updates: 0,
  timings,
  results: () => (state.file && state.vel ? {
    length: state.length, smooth: state.smooth, kernel: zarn.kernel, ms: state.computeMs,
    rows: state.file.rows, gapRows: state.file.gapRows, column: state.file.column, columnName: state.file.columnName,
    reversed: state.file.reversed, warning: state.file.warning?.kind ?? null, note: state.file.note,
    prices: Array.from(state.file.values), times: state.file.times ? Array.from(state.file.times) : null,
    candles: Boolean(state.file.open), volume: Boolean(state.file.volume),
    vel: Array.from(state.vel), acc: Array.from(state.acc),
  } : null),
  error: () => state.error,
  view: () => {
    const v = chart.view;
    return { lo: v.from, hi: v.to, count: state.file ? state.file.rows : 0 };
  },
  setView: (from, to) => chart.setView(from, to),
  draws: () => chart.draws,
  legend: () => $('legend').textContent,
  // The time axis's marks as last drawn: { bar, level, text, x }.
  marks: () => chart.marks,
  barAt: (x) => chart.barAt(x),
  xOf: (bar) => chart.xOf(bar),
  summary: () => chart.summary,
  element: (which) => chart.element(which),
  valueLabels: (which) => chart.valueLabels(which),
  csv: exportCsv,
};

async function main() {
  fillZones();
  applyHash();
  chart = new Chart($('chart'), $('legend'), { empty: EMPTY_VALUE, theme: currentTheme(), onView: saveHash });
  chart.onDraw = () => {
    if (!pending) return;
    const ms = performance.now() - pending.start;
    if (pending.kind === 'file') timings.fileToChartMs = ms;
    else timings.inputToDrawMs = ms;
    timings.drawMs = ms - (pending.kind === 'file' ? timings.readMs : 0) - timings.computeMs;
    pending = null;
  };
  const panes = () => chart.setPaneHeight(narrow.matches ? 130 : 150);
  panes();
  narrow.addEventListener('change', panes);
  applyTheme();
  darkScheme.addEventListener('change', applyTheme);
  chart.setZone($('zone').value);
  chart.setShown({ vel: $('show-vel').checked, acc: $('show-acc').checked });
  chart.setLog($('log').checked);
  if (narrow.matches) $('settings').open = false;
  zarn = await Zarn.load();
  for (const id of ['length', 'smooth']) {
    $(id).addEventListener('input', (e) => recompute(Math.min(performance.now(), e.timeStamp)));
  }
  // A new choice reads the file again with every control as it stands.
  const again = () => { if (state.bytes) useFile(state.bytes, state.name, performance.now(), false); };
  for (const id of ['column', 'dates', 'decimal']) $(id).addEventListener('change', again);
  $('dateform').addEventListener('change', () => {
    $('dateformat').hidden = $('dateform').value !== 'format';
    again();
  });
  $('dateformat').addEventListener('change', again);
  $('zone').addEventListener('change', () => { chart.setZone($('zone').value); saveHash(); });
  for (const id of ['show-vel', 'show-acc']) {
    $(id).addEventListener('change', () => { chart.setShown({ vel: $('show-vel').checked, acc: $('show-acc').checked }); saveHash(); });
  }
  $('log').addEventListener('change', () => { chart.setLog($('log').checked); saveHash(); });
  $('theme').addEventListener('click', () => {
    theme = currentTheme() === 'dark' ? 'light' : 'dark';
    applyTheme();
    saveHash();
  });
  $('reset').addEventListener('click', () => chart.reset());
  $('export').addEventListener('click', download);
  $('file').addEventListener('change', () => {
    const file = $('file').files[0];
    if (file) takeFile(file);
  });
  // A file dropped anywhere on the page.
  const body = document.body;
  body.addEventListener('dragover', (e) => {
    if (![...(e.dataTransfer?.types ?? [])].includes('Files')) return;
    e.preventDefault();
    body.classList.add('dropping');
  });
  body.addEventListener('dragleave', (e) => { if (e.target === body || !body.contains(e.relatedTarget)) body.classList.remove('dropping'); });
  body.addEventListener('drop', (e) => {
    body.classList.remove('dropping');
    const file = e.dataTransfer?.files?.[0];
    if (!file) return;
    e.preventDefault();
    takeFile(file);
  });
  try {
    const response = await fetch('sp500-2000.csv');
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    useFile(new Uint8Array(await response.arrayBuffer()), 'sp500-2000.csv');
  } catch {
    show('pick a price file (CSV, or one number a line), or drop one on the page');
  }
  window.zarnPage.ready = true;
}

main().catch((e) => show(String(e), 'error'));
