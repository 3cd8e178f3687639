// The built page in Debian's Chromium, served from 127.0.0.1 only: the
// native library's digests for the S&P 500 file, a redraw on a new Length,
// files read as the Node test of the reader says (and a bad one as an error
// that clears the chart), zoom, pan, reset and touch, the phone layout, and
// the screenshots the docs show (build/web-test/, or ZARN_SCREENSHOT_DIR=docs).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { goldenDigests, digest, sp500File } from '../../js/test/support.mjs';
import { serve, launch, openPage, noBrowserFetched } from './browser.js';
import { fileCases } from './file-cases.js';
import { rules, bits } from './csv-rules.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const site = path.resolve(process.env.ZARN_WEB_OUT ?? path.join(root, 'build/web'));
const shots = path.resolve(process.env.ZARN_SCREENSHOT_DIR ?? path.join(site, '../web-test'));
const scratch = mkdtempSync(path.join(tmpdir(), 'zarn-page-'));
const golden = (length, smooth) => goldenDigests.find((g) => g.length === length && g.smooth === smooth);
const haveData = existsSync(sp500File);

let server, browser;
before(async () => {
  assert.ok(existsSync(path.join(site, 'index.html')), `no page in ${site}; build it with: node web/build.mjs`);
  server = await serve(site);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
  rmSync(scratch, { recursive: true, force: true });
  assert.ok(noBrowserFetched(), 'playwright-core fetched a browser');
});

async function open(t, options = { viewport: { width: 1280, height: 860 } }) {
  const opened = await openPage(browser, server.origin, options);
  t.after(() => opened.context.close());
  await opened.page.goto(`${server.origin}/`);
  await opened.page.waitForFunction(() => window.zarnPage?.ready === true);
  return opened;
}

// Gives the page a file through #file; resolves when it has been handled.
async function pick(page, name, content) {
  const file = path.join(scratch, name);
  writeFileSync(file, content);
  const before = await page.evaluate(() => [window.zarnPage.updates, document.querySelector('#status').textContent]);
  await page.setInputFiles('#file', file);
  await page.waitForFunction(([updates, status]) => window.zarnPage.updates > updates
    || document.querySelector('#status').textContent !== status, before, { timeout: 5000 })
    .catch(() => assert.fail(`${name}: the page did not take the file (status: ${before[1]})`));
  return page.evaluate(() => ({
    status: document.querySelector('#status').textContent,
    error: document.querySelector('#status').classList.contains('error'),
    results: window.zarnPage.results(),
    failure: window.zarnPage.error(),
  }));
}

const drawn = (page, n) => page.waitForFunction((k) => window.zarnPage.draws() > k, n);

// The controls a file is read under, set before it is picked: Decimal and
// Date form; everything else back to "found".
async function setControls(page, options = {}) {
  await page.selectOption('#decimal', options.decimal ?? '');
  await page.selectOption('#dateform', options.dayFirst ? 'day-first' : options.dateFormat ? 'format' : '');
  if (options.dateFormat) await page.fill('#dateformat', options.dateFormat);
}

// Column or Dates picked by name (any case, <> removed), or Dates: none;
// resolves with the page's state once the file has been read again.
async function choose(page, id, wanted) {
  const before = await page.evaluate(() => [window.zarnPage.updates, document.querySelector('#status').textContent]);
  const options = await page.$$eval(`#${id} option`, (o) => o.map((x) => ({ value: x.value, label: x.textContent })));
  const bare = (t) => t.trim().replace(/^<(.*)>$/, '$1').toLowerCase();
  const option = wanted === 'none' ? options.find((o) => o.value === 'none') : options.find((o) => bare(o.label) === bare(wanted));
  assert.ok(option, `#${id} offers no ${wanted}: ${JSON.stringify(options)}`);
  await page.selectOption(`#${id}`, option.value);
  await page.waitForFunction(([updates, status]) => window.zarnPage.updates > updates
    || document.querySelector('#status').textContent !== status, before, { timeout: 5000 });
  return page.evaluate(() => ({
    status: document.querySelector('#status').textContent,
    error: document.querySelector('#status').classList.contains('error'),
    results: window.zarnPage.results(),
    failure: window.zarnPage.error(),
  }));
}

test('the page computes the native digests and redraws on a new Length', { skip: !haveData && `no ${sp500File}` }, async (t) => {
  const { page, errors, elsewhere } = await open(t);
  const first = await page.evaluate(() => window.zarnPage.results());
  assert.equal(first.kernel, 'simd128');
  assert.equal(first.vel.length, 5105);
  assert.ok(first.candles && first.volume, 'the S&P file has open, high, low and volume');
  assert.equal(digest(first.vel), golden(14, 3).vel, 'velocity, Length 14');
  assert.equal(digest(first.acc), golden(14, 3).acc, 'acceleration, Length 14');
  assert.match(await page.textContent('#status'), /^5,105 bars · velocity and acceleration in \d+\.\d\d ms \(simd128\)$/);

  const pixels = () => page.$eval('canvas.chart', (c) => c.toDataURL());
  const before = await pixels();
  const [updates, draws] = await page.evaluate(() => [window.zarnPage.updates, window.zarnPage.draws()]);
  await page.fill('#length', '21');
  await page.waitForFunction((n) => window.zarnPage.updates > n, updates);
  await drawn(page, draws);
  const second = await page.evaluate(() => window.zarnPage.results());
  assert.equal(second.length, 21);
  assert.equal(digest(second.vel), golden(21, 3).vel, 'velocity, Length 21');
  assert.equal(digest(second.acc), golden(21, 3).acc, 'acceleration, Length 21');
  assert.notEqual(await pixels(), before, 'the chart was not redrawn');

  // The crosshair's legend: date and the three panels' values in one line.
  const box = await page.$eval('canvas.chart', (c) => c.getBoundingClientRect().toJSON());
  await page.mouse.move(box.x + box.width / 2, box.y + 100);
  await page.waitForFunction(() => /^\d{4}-\d\d-\d\d {2}· {2}O [\d,.]+ H/.test(window.zarnPage.legend()));
  assert.match(await page.evaluate(() => window.zarnPage.legend()), /Vol [\d,]+ {2}· {2}Velocity -?[\d,.]+ {2}· {2}Acceleration -?[\d,.]+$/);

  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: path.join(shots, 'web-page.png') });
  assert.deepEqual(errors, []);
  assert.deepEqual(elsewhere, [], 'requests beyond the local server');
});

test('files: read as the reader table says; one that cannot be read is an error and clears the chart', async (t) => {
  const { page, errors } = await open(t);
  for (const c of fileCases) {
    await setControls(page, c.options);
    const got = await pick(page, c.file ?? `case-${fileCases.indexOf(c)}.csv`, c.text);
    if (c.error) {
      assert.ok(got.error, `${c.why}: #status has no class error: ${got.status}`);
      assert.match(got.status, c.error, c.why);
      assert.equal(got.results, null, `${c.why}: the previous chart is still there`);
      continue;
    }
    assert.ok(!got.error, `${c.why}: ${got.status}`);
    assert.deepEqual(got.results.prices, c.prices.map(Math.fround), c.why);
    if (c.times) assert.deepEqual(got.results.times, c.times.map((d) => Date.parse(d)), `${c.why}: times`);
    if (c.status) assert.match(got.status, c.status, `${c.why}: status`);
  }
  await setControls(page);
  // After "several columns hold numbers", Column offers them and reads the one picked.
  await pick(page, 'bid-ask.csv', 'date,bid,ask\n2020-01-01,1,2\n2020-01-02,3,4\n');
  assert.deepEqual(await page.$$eval('#column option:not([disabled])', (o) => o.map((x) => x.textContent)), ['bid', 'ask']);
  const updates = await page.evaluate(() => window.zarnPage.updates);
  await page.selectOption('#column', { label: 'ask' });
  await page.waitForFunction((n) => window.zarnPage.updates > n, updates);
  assert.deepEqual((await page.evaluate(() => window.zarnPage.results())).prices, [2, 4]);
  assert.deepEqual(errors, []);
});

test('the shared table of price-file cases, through #file and the controls', async (t) => {
  const { page, errors } = await open(t);
  const controls = ['decimal', 'dayFirst', 'dateFormat', 'column', 'date'];
  for (const [k, row] of rules.entries()) {
    // --group-by, --header and the rest have no control: the Node test's.
    if (!Object.keys(row.options).every((key) => controls.includes(key))) continue;
    const what = `${row.input} ${JSON.stringify(row.options)}: ${row.rule}`;
    await setControls(page, row.options);
    let got = await pick(page, `${k}-${row.input}`, row.bytes);
    if (row.options.column) got = await choose(page, 'column', row.options.column);
    if (row.options.date) got = await choose(page, 'dates', row.options.date);
    if (row.error) {
      assert.ok(got.error, `${what}: #status has no class error: ${got.status}`);
      assert.equal(got.failure?.kind, row.error, `${what}: ${got.status}`);
      if (row.line) assert.equal(got.failure.line, Number(row.line), `${what}: ${got.status}`);
      assert.equal(got.results, null, `${what}: the previous chart is still there`);
      continue;
    }
    assert.ok(!got.error, `${what}: ${got.status}`);
    const r = got.results;
    assert.equal(r.column + 1, Number(row.column), `${what}: column`);
    assert.equal(r.reversed, row.order === 'reversed', `${what}: order`);
    assert.equal(r.warning ?? '', row.warning, `${what}: warning`);
    const series = r.prices.map((v, i) => ({ time: r.times ? r.times[i] : i, price: bits(v) }));
    assert.deepEqual(series, row.series.map((s) => ({ time: s.time, price: bits(s.price) })), `${what}: series`);
  }
  await setControls(page);
  assert.deepEqual(errors, []);
});

test('zoom, pan, reset and touch', { skip: !haveData && `no ${sp500File}` }, async (t) => {
  const { page } = await open(t, { viewport: { width: 1280, height: 860 }, hasTouch: true });
  const view = () => page.evaluate(() => window.zarnPage.view());
  const box = await page.$eval('canvas.chart', (c) => c.getBoundingClientRect().toJSON());
  const cx = box.x + box.width / 2, cy = box.y + 150;
  const all = await view();
  assert.deepEqual([all.lo, all.hi], [0, 5105]);

  await page.mouse.move(cx, cy);
  await page.mouse.wheel(0, -400);
  await page.waitForFunction((span) => { const v = window.zarnPage.view(); return v.hi - v.lo < span; }, all.hi - all.lo);
  const zoomed = await view();
  assert.ok(zoomed.lo > 0 && zoomed.hi < 5105, `wheel zooms around the pointer: ${JSON.stringify(zoomed)}`);

  await page.mouse.down();
  await page.mouse.move(cx + 200, cy, { steps: 4 });
  await page.mouse.up();
  const panned = await view();
  assert.ok(panned.lo < zoomed.lo, 'dragging right shows older bars');
  assert.ok(Math.abs((panned.hi - panned.lo) - (zoomed.hi - zoomed.lo)) < 1e-6, 'a pan keeps the span');

  await page.click('#reset');
  await page.waitForFunction(() => window.zarnPage.view().lo === 0 && window.zarnPage.view().hi === 5105);

  // Two fingers moving apart zoom in; one finger pans.
  const cdp = await page.context().newCDPSession(page);
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map(([x, y], id) => ({ x, y, id })) });
  await touch('touchStart', [[cx - 40, cy], [cx + 40, cy]]);
  for (const d of [80, 120, 160, 200]) await touch('touchMove', [[cx - d, cy], [cx + d, cy]]);
  await touch('touchEnd', []);
  const pinched = await view();
  assert.ok(pinched.hi - pinched.lo < 5105 / 2, `pinch zooms in: ${JSON.stringify(pinched)}`);
  await touch('touchStart', [[cx, cy]]);
  for (const d of [40, 80, 120]) await touch('touchMove', [[cx + d, cy]]);
  await touch('touchEnd', []);
  const dragged = await view();
  assert.ok(dragged.lo < pinched.lo, `a finger drags the chart: ${JSON.stringify([pinched, dragged])}`);
});

test('at 390 px: settings folded, nothing wider than the screen, panels at full height', { skip: !haveData && `no ${sp500File}` }, async (t) => {
  const { page, errors } = await open(t, { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  const layout = await page.evaluate(() => ({
    open: document.querySelector('#settings').open,
    scrollWidth: document.documentElement.scrollWidth,
    chart: document.querySelector('canvas.chart').getBoundingClientRect().toJSON(),
  }));
  assert.equal(layout.open, false, 'the settings start folded');
  assert.ok(layout.scrollWidth <= 390, `the page is ${layout.scrollWidth} px wide`);
  assert.ok(layout.chart.width <= 390 && layout.chart.height >= 500, `chart ${layout.chart.width} x ${layout.chart.height}`);
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: path.join(shots, 'web-page-390.png') });
  assert.deepEqual(errors, []);
});
