// The chart page: a CSV in, both indicators computed by the library in the
// browser, three panels that share their time axis and cursor.
import uPlot from 'uplot';
import { Zarn } from 'zarn';
import scalarModule from 'zarn/zarn.wasm';
import simdModule from 'zarn/zarn-simd.wasm';
import { column, defaultColumn, parseCsv } from './csv.js';
import { simdSupported, EMPTY_VALUE_BITS } from 'zarn';

const $ = (id) => document.getElementById(id);
const status = $('status');

const state = { table: null, name: '', x: null, prices: null, vel: null, acc: null, ms: 0, kernel: '' };
let zarn = null;
let charts = [];

function show(text, error = false) {
  status.textContent = text;
  status.classList.toggle('error', error);
}

// Bar times in seconds when the first column holds dates, else bar numbers.
function timeAxis(table) {
  const t = table.rows.map((cells) => Date.parse(cells[0]) / 1000);
  return t.every(Number.isFinite) ? { values: t, time: true } : { values: t.map((_, i) => i), time: false };
}

// Chart values: null where a bar has no value (the marker, or a gap).
function plotted(values) {
  const bits = new Uint32Array(values.buffer, values.byteOffset, values.length);
  return Array.from(values, (v, i) => (bits[i] === EMPTY_VALUE_BITS || Number.isNaN(v) ? null : v));
}

// Dates are read as UTC midnights: shown in UTC, as days.
const day = (u, t) => (t == null ? '--' : new Date(t * 1000).toISOString().slice(0, 10));

function options(title, stroke, width, height, time) {
  return {
    title, width, height,
    scales: { x: { time } },
    tzDate: (t) => uPlot.tzDate(new Date(t * 1000), 'Etc/UTC'),
    cursor: { sync: { key: 'zarn', setSeries: true }, drag: { x: true, setScale: false } },
    legend: { show: true },
    series: [time ? { label: 'Date', value: day } : { label: 'Bar' }, { label: title, stroke, width: 1, spanGaps: false }],
    hooks: {
      // A zoom in one panel zooms all three.
      setSelect: [(u) => {
        if (u.select.width < 2) return;
        const min = u.posToVal(u.select.left, 'x'), max = u.posToVal(u.select.left + u.select.width, 'x');
        for (const c of charts) c.setScale('x', { min, max });
        u.setSelect({ width: 0, height: 0 }, false);
      }],
    },
  };
}

function draw() {
  const width = Math.max(320, document.body.clientWidth - 8);
  const { values, time } = state.x;
  const data = [plotted(state.prices), plotted(state.vel), plotted(state.acc)];
  // The velocity's first value is its seed, in price units: not drawn.
  const seed = data[1].findIndex((v) => v !== null);
  if (seed >= 0) data[1][seed] = null;
  if (charts.length === 0) {
    const panels = [
      ['price', `Price (${state.name})`, '#1f4e9c', 260],
      ['velocity', 'Average velocity', '#0a7d3b', 180],
      ['acceleration', 'Average acceleration', '#b3261e', 180],
    ];
    charts = panels.map(([id, title, stroke, height], i) =>
      new uPlot(options(title, stroke, width, height, time), [values, data[i]], $(id)));
    for (const c of charts) c.root.addEventListener('dblclick', () => charts.forEach((o) => o.setData(o.data)));
  } else {
    charts.forEach((c, i) => c.setData([values, data[i]]));
  }
}

function recompute() {
  if (!state.prices) return;
  const length = Number($('length').value), smooth = Number($('smooth').value);
  try {
    const start = performance.now();
    // Raw markers kept: the page's results are the library's bits.
    state.vel = zarn.avgVel(state.prices, length, smooth, { empty: null });
    state.acc = zarn.avgAcc(state.prices, length, smooth, { empty: null });
    state.ms = performance.now() - start;
    state.length = length;
    state.smooth = smooth;
  } catch (e) {
    show(e.message, true);
    return;
  }
  draw();
  show(`${state.prices.length} bars · velocity and acceleration in ${state.ms.toFixed(2)} ms (${zarn.kernel})`);
  window.zarnPage.updates += 1;
}

function useTable(table, name) {
  state.table = table;
  state.name = name;
  const select = $('column');
  select.replaceChildren(...table.header.map((h, i) => new Option(h, String(i))));
  select.value = String(defaultColumn(table));
  state.x = timeAxis(table);
  for (const c of charts) c.destroy();
  charts = [];
  useColumn();
}

function useColumn() {
  const index = Number($('column').value);
  state.prices = column(state.table, index);
  state.name = state.table.header[index];
  for (const c of charts) c.destroy();
  charts = [];
  recompute();
}

// What the browser test reads: the last results, bit for bit.
window.zarnPage = {
  ready: false,
  updates: 0,
  results: () => ({
    length: state.length, smooth: state.smooth, kernel: zarn.kernel, ms: state.ms,
    vel: Array.from(state.vel), acc: Array.from(state.acc),
  }),
};

async function main() {
  zarn = await Zarn.load({ source: simdSupported() ? simdModule : scalarModule, simd: simdSupported() });
  for (const id of ['length', 'smooth']) $(id).addEventListener('input', recompute);
  $('column').addEventListener('change', useColumn);
  $('file').addEventListener('change', async () => {
    const file = $('file').files[0];
    if (!file) return;
    try {
      useTable(parseCsv(await file.text()), file.name);
    } catch (e) {
      show(`${file.name}: ${e.message}`, true);
    }
  });
  window.addEventListener('resize', () => {
    const width = Math.max(320, document.body.clientWidth - 8);
    for (const c of charts) c.setSize({ width, height: c.height });
  });
  try {
    const response = await fetch('sp500-2000.csv');
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    useTable(parseCsv(await response.text()), 'sp500-2000.csv');
  } catch {
    show('pick a CSV file with a header row');
  }
  window.zarnPage.ready = true;
}

main().catch((e) => show(String(e), true));
