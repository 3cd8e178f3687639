// The chart page at 10^6 bars in Debian's Chromium: a file to the drawn
// chart, and a Length keystroke to the redrawn chart (the page's own
// timings: from the input event, or the file input's change, to the end of
// the draw), a frame of a mouse drag (pan) and of the wheel (zoom): the
// main thread's time in the frame's callbacks, where the chart draws; and
// the bytes a visit transfers (gzip). Medians of a few runs. Needs the built
// page (node web/build.mjs).
//
//   node bench/js/page.mjs [--bars N] [--runs N]
import { mkdtempSync, readFileSync, rmSync, writeFileSync, statSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const { serve, launch, openPage } = await import(pathToFileURL(path.join(root, 'web/test/browser.js')));
const { values } = parseArgs({ options: { bars: { type: 'string', default: '1000000' }, runs: { type: 'string', default: '5' } } });
const bars = Number(values.bars), runs = Number(values.runs);

// One-minute OHLCV bars of a random walk, oldest first.
const scratch = mkdtempSync(path.join(tmpdir(), 'zarn-page-bench-'));
const file = path.join(scratch, 'minutes.csv');
let seed = 7, price = 1000;
const rnd = () => ((seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0) / 2 ** 32);
const lines = ['time,open,high,low,close,volume'];
const t0 = Date.UTC(2020, 0, 2, 9, 30);
for (let i = 0; i < bars; ++i) {
  const open = price;
  price += (rnd() - 0.5) * 2;
  const hi = Math.max(open, price) + rnd(), lo = Math.min(open, price) - rnd();
  const t = new Date(t0 + i * 60000).toISOString().slice(0, 16).replace('T', ' ');
  lines.push(`${t},${open.toFixed(2)},${hi.toFixed(2)},${lo.toFixed(2)},${price.toFixed(2)},${Math.floor(rnd() * 1e5)}`);
}
writeFileSync(file, lines.join('\n') + '\n');
const size = statSync(file).size;
lines.length = 0;

const server = await serve(path.join(root, 'build/web'));
const browser = await launch();
const median = (a) => [...a].sort((p, q) => p - q)[a.length >> 1];
const fileMs = [], readMs = [], keyMs = [], computeMs = [], drawMs = [], panMs = [], zoomMs = [];
try {
  for (let run = 0; run < runs; ++run) {
    const { page, context } = await openPage(browser, server.origin, { viewport: { width: 1280, height: 860 } });
    // Every animation-frame callback timed, summed by frame.
    await page.addInitScript(() => {
      const raf = window.requestAnimationFrame.bind(window);
      window.frameWork = new Map();
      window.requestAnimationFrame = (fn) => raf((ts) => {
        const s = performance.now();
        try { fn(ts); } finally { window.frameWork.set(ts, (window.frameWork.get(ts) ?? 0) + performance.now() - s); }
      });
    });
    await page.goto(`${server.origin}/`);
    await page.waitForFunction(() => window.zarnPage?.ready === true);
    let draws = await page.evaluate(() => window.zarnPage.draws());
    await page.setInputFiles('#file', file);
    await page.waitForFunction((n) => window.zarnPage.draws() > n && window.zarnPage.results !== null && window.zarnPage.timings.fileToChartMs > 0
      && document.querySelector('#status').textContent.startsWith('1,000,000') || document.querySelector('#status').classList.contains('error'), draws, { timeout: 60000 });
    const t = await page.evaluate(() => ({ ...window.zarnPage.timings, status: document.querySelector('#status').textContent }));
    if (!t.status.includes('bars')) throw new Error(t.status);
    fileMs.push(t.fileToChartMs);
    readMs.push(t.readMs);
    await page.click('#length');
    for (const key of ['End', 'Backspace', '5', 'Backspace', '4', 'Backspace', '0', 'Backspace', '3']) {
      draws = await page.evaluate(() => window.zarnPage.draws());
      await page.keyboard.press(key);
      await page.waitForFunction((n) => window.zarnPage.draws() > n, draws).catch(() => {});
      const k = await page.evaluate(() => window.zarnPage.timings);
      if (key !== 'End' && key !== 'Backspace') {
        keyMs.push(k.inputToDrawMs);
        computeMs.push(k.computeMs);
        drawMs.push(k.drawMs);
      }
    }
    // A drag across the price pane, then the wheel, each step a frame apart.
    const box = await page.$eval('#chart', (c) => c.getBoundingClientRect().toJSON());
    const frames = async (steps) => {
      await page.evaluate(() => window.frameWork.clear());
      for (const step of steps) {
        await step();
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      }
      return page.evaluate(() => [...window.frameWork.values()].filter((ms) => ms > 0.05));
    };
    const y = box.y + 150;
    await page.mouse.move(box.x + 300, y);
    await page.mouse.down();
    panMs.push(...await frames(Array.from({ length: 40 }, (_, k) => () => page.mouse.move(box.x + 300 + 12 * (k + 1), y))));
    await page.mouse.up();
    zoomMs.push(...await frames(Array.from({ length: 20 }, (_, k) => () => page.mouse.wheel(0, k < 10 ? -120 : 120))));
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
  rmSync(scratch, { recursive: true, force: true });
}
const f = (x) => x.toFixed(1);
const p95 = (a) => [...a].sort((p, q) => p - q)[Math.floor(a.length * 0.95)];
const gz = (name) => gzipSync(readFileSync(path.join(root, 'build/web', name))).length;
const js = gz('main.js'), wasm = gz('zarn-simd.wasm'), rest = gz('index.html') + gz('page.css');
console.log(`chart page, ${bars.toLocaleString('en-US')} one-minute OHLCV bars (${(size / 2 ** 20).toFixed(1)} MiB), Chromium, ${runs} runs, medians\n`);
console.log('| step | ms |');
console.log('|---|---:|');
console.log(`| file picked to chart drawn | ${f(median(fileMs))} |`);
console.log(`| of which: reading the file into arrays (decoding included) | ${f(median(readMs))} |`);
console.log(`| Length keystroke to chart redrawn | ${f(median(keyMs))} |`);
console.log(`| of which: both indicators (SIMD128) | ${f(median(computeMs))} |`);
console.log(`| of which: drawing | ${f(median(drawMs))} |`);
console.log(`| a pan frame (mouse drag), median / 95th percentile | ${f(median(panMs))} / ${f(p95(panMs))} |`);
console.log(`| a zoom frame (wheel), median / 95th percentile | ${f(median(zoomMs))} / ${f(p95(zoomMs))} |`);
console.log(`\ntransferred (gzip): JavaScript ${(js / 1024).toFixed(1)} KiB, SIMD128 module ${(wasm / 1024).toFixed(1)} KiB, HTML and CSS ${(rest / 1024).toFixed(1)} KiB; ${((js + wasm + rest) / 1024).toFixed(1)} KiB in all`);
