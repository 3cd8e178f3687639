// The chart page: a price file in, both indicators computed by the library
// in the browser, drawn as a trader's chart (see chart.js). The file is read
// by the package's reader (the zarn tool's, in the module; csv.js), under
// the reader's choices as controls: the price column, the date column or
// none, the decimal mark and the date form. A file that cannot be read is
// an error in #status naming the line and the control that reads it, and
// clears the chart.
import { Zarn, EMPTY_VALUE } from 'zarn';
import { readPrices } from './csv.js';
import { Chart, formatValue } from './chart.js';

const $ = (id) => document.getElementById(id);
const status = $('status');
const narrow = window.matchMedia('(max-width: 600px)');

const state = { bytes: null, name: '', file: null, error: null, vel: null, acc: null, length: 0, smooth: 0, computeMs: 0 };
const timings = { readMs: 0, computeMs: 0, drawMs: 0, inputToDrawMs: 0, fileToChartMs: 0 };
let zarn = null;
let chart = null;
let pending = null; // what the next draw finishes: { kind, start }

function show(text, error = false) {
  status.textContent = text;
  status.classList.toggle('error', error);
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
    show(e.message, true);
    return;
  }
  Object.assign(state, { vel, acc, length, smooth });
  // The velocity's first value is its seed, in price units: not drawn.
  const shown = vel.slice();
  const seed = shown.findIndex((v) => v === v && v !== EMPTY_VALUE);
  if (seed >= 0) shown[seed] = EMPTY_VALUE;
  pending = { kind, start };
  chart.setData({
    count: f.rows, times: f.times, intraday: f.intraday, name: state.name === f.columnName ? f.columnName : `${f.columnName} · ${state.name}`,
    price: f.values, open: f.open, high: f.high, low: f.low, close: f.close, volume: f.volume, vel: shown, acc,
  }, kind === 'input');
  summary();
  show([...describeFile(f), `velocity and acceleration in ${state.computeMs.toFixed(2)} ms (${zarn.kernel})`].join(' · '));
  window.zarnPage.updates += 1;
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

// The reader's choices as the controls give them.
function choices(fresh) {
  const options = {};
  const column = $('column').value, dates = $('dates').value, decimal = $('decimal').value, form = $('dateform').value;
  if (!fresh && column) options.column = column;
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
    f = readPrices(zarn, bytes, choices(fresh));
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
    show(`${name}${e.message.startsWith('line ') ? ',' : ':'} ${e.message}`, true);
    return;
  }
  state.file = f;
  fillColumns(f.names, f.numericColumns.includes(f.column) ? f.numericColumns : [...f.numericColumns, f.column].sort((a, b) => a - b), f.column);
  fillDates(f.names, f.dateColumn);
  recompute(start, 'file');
}

// What the browser test reads: the last results, bit for bit, and the view.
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
  view: () => ({ ...chart.view, count: state.file ? state.file.rows : 0 }),
  draws: () => chart.draws,
  legend: () => $('legend').textContent,
};

async function main() {
  chart = new Chart($('chart'), $('legend'), { empty: EMPTY_VALUE });
  chart.onDraw = () => {
    timings.drawMs = chart.lastDrawMs;
    if (!pending) return;
    const ms = performance.now() - pending.start;
    if (pending.kind === 'file') timings.fileToChartMs = ms;
    else timings.inputToDrawMs = ms;
    pending = null;
  };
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
  $('reset').addEventListener('click', () => chart.reset());
  $('file').addEventListener('change', async () => {
    const file = $('file').files[0];
    if (!file) return;
    const start = performance.now();
    try {
      useFile(new Uint8Array(await file.arrayBuffer()), file.name, start);
    } catch (e) {
      state.file = null;
      chart.clear();
      show(`${file.name}: ${e.message}`, true);
    }
  });
  try {
    const response = await fetch('sp500-2000.csv');
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    useFile(new Uint8Array(await response.arrayBuffer()), 'sp500-2000.csv');
  } catch {
    show('pick a price file (CSV, or one number a line)');
  }
  window.zarnPage.ready = true;
}

main().catch((e) => show(String(e), true));
