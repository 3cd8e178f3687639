// The chart's axes in Chromium, read from what its canvases draw: every
// time-axis label sits on the first bar at or after the boundary it names
// (checked with Intl, apart from the page's code), no boundary is named
// twice, and every pane has at least three value labels, for a daily file,
// New York session minutes across a daylight-saving change (in UTC and in
// New York time), a 10^6-bar file and the shared table's files, at 1280 and
// 390 px, after zooming in and out and after a pinch.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { sp500File } from '../../js/test/support.mjs';
import { serve, launch, noBrowserFetched } from './browser.js';
import { site, open, pick, settled, timeAxis, priceFile, sessionMinutes, weekdays, checkLabel } from './page-support.js';
import { rules } from './csv-rules.js';

const scratch = mkdtempSync(path.join(tmpdir(), 'zarn-axis-'));
const haveData = existsSync(sp500File);
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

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

// The file's times and prices, fetched once a file.
async function series(page) {
  return page.evaluate(() => {
    const r = window.zarnPage.results();
    return { times: r.times, prices: r.prices };
  });
}

// The time axis and the value axes as drawn now, checked.
async function checkAxes(page, s, zone, why, { least = 0, panes = ['price', 'vel', 'acc'] } = {}) {
  const { labels, marks, view } = await timeAxis(page);
  const drawn = labels.filter((l) => l.text.trim()).sort((a, b) => a.x - b.x);
  assert.deepEqual(drawn.map((l) => l.text), marks.map((m) => m.text), `${why}: the labels drawn are the marks given`);
  assert.ok(drawn.length >= least, `${why}: ${drawn.length} time labels (${JSON.stringify(view)})`);
  const names = new Set();
  for (const [k, label] of drawn.entries()) {
    // The label's middle over its bar (to the pixel the library rounds to).
    const bar = marks[k].bar;
    const [x, under] = await page.evaluate((i) => [window.zarnPage.xOf(i), window.zarnPage.barAt(window.zarnPage.xOf(i))], bar);
    assert.equal(under, bar, `${why}: bar ${bar} is not under its own x`);
    assert.ok(Math.abs(label.x - x) <= 1.5, `${why}: "${label.text}" at x ${label.x.toFixed(1)}, its bar ${bar} at ${x.toFixed(1)}`);
    let prev = bar - 1;
    while (prev >= 0 && s.prices[prev] !== s.prices[prev]) --prev;
    assert.ok(prev >= 0, `${why}: the first bar has no boundary before it, yet "${label.text}"`);
    if (s.times) {
      const name = checkLabel(label.text, s.times[bar], s.times[prev], zone, why);
      assert.ok(!names.has(name), `${why}: ${name} labelled twice: ${drawn.map((l) => l.text).join(' ')}`);
      names.add(name);
    }
  }
  for (const pane of ['price', 'vel', 'acc']) {
    if (!panes.includes(pane)) {
      assert.deepEqual(await page.evaluate((p) => window.zarnPage.valueLabels(p), pane), [], `${why}: a scale on the ${pane} pane, which has no value`);
      continue;
    }
    const { ticks, texts } = await page.evaluate((p) => ({
      ticks: window.zarnPage.valueLabels(p), texts: window.labelsIn(window.zarnPage.element(p)).map((l) => l.text),
    }), pane);
    assert.ok(ticks.length >= 3, `${why}: the ${pane} pane has ${ticks.length} value labels: ${ticks.join(' ')}`);
    for (const t of ticks) assert.ok(texts.includes(t), `${why}: the ${pane} pane's label ${t} is not drawn (${texts.join(' ')})`);
  }
  return drawn.map((l) => l.text);
}

async function wheel(page, dy, times = 1) {
  const box = await page.$eval('#chart', (c) => c.getBoundingClientRect().toJSON());
  await page.mouse.move(box.x + box.width * 0.4, box.y + 120);
  for (let k = 0; k < times; ++k) {
    await page.mouse.wheel(0, dy);
    await settled(page);
  }
  await page.mouse.move(0, 0);
  await settled(page);
}

async function pinch(page) {
  const box = await page.$eval('#chart', (c) => c.getBoundingClientRect().toJSON());
  const cx = box.x + box.width / 2, cy = box.y + 120;
  const cdp = await page.context().newCDPSession(page);
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map(([x, y], id) => ({ x, y, id })) });
  await touch('touchStart', [[cx - 30, cy], [cx + 30, cy]]);
  for (const d of [60, 90, 120, 150]) await touch('touchMove', [[cx - d, cy], [cx + d, cy]]);
  await touch('touchEnd', []);
  await settled(page);
}

const files = [
  { name: 'daily.csv', why: 'S&P 500 daily bars', file: haveData && sp500File, least: 6 },
  { name: 'minutes.csv', why: 'New York session minutes across the March change', text: () => priceFile(sessionMinutes('2024-03-04', 12)), least: 6 },
  { name: 'hours.csv', why: 'hourly bars, a weekday each', text: () => priceFile(weekdays('2023-10-02', 400).flatMap((d) => [14, 15, 16, 17, 18, 19, 20].map((h) => d + h * 3600e3))), least: 6 },
];

for (const f of files) {
  test(`time axis: ${f.why}`, { skip: f.file === false && `no ${sp500File}` }, async (t) => {
    const content = f.file ? readFileSync(f.file) : f.text();
    for (const [width, options] of [[1280, {}], [390, phone]]) {
      const { page, errors } = await open(browser, server.origin, t, options);
      await pick(page, scratch, f.name, content);
      const s = await series(page);
      const where = `${f.why} at ${width} px`;
      await checkAxes(page, s, 'UTC', where, { least: width > 400 ? f.least : 3 });
      await wheel(page, -240, 3);
      await checkAxes(page, s, 'UTC', `${where}, zoomed in`, { least: 2 });
      await wheel(page, 240, 8);
      await checkAxes(page, s, 'UTC', `${where}, zoomed out`, { least: 2 });
      if (width === 390) {
        await pinch(page);
        await checkAxes(page, s, 'UTC', `${where}, after a pinch`, { least: 2 });
      }
      assert.deepEqual(errors, []);
    }
  });
}

test('time axis in New York time: session hours and the change to summer time', async (t) => {
  const { page, errors } = await open(browser, server.origin, t);
  await pick(page, scratch, 'minutes.csv', priceFile(sessionMinutes('2024-03-04', 12)));
  const s = await series(page);
  await page.selectOption('#zone', 'America/New_York');
  // A view of the days around the change (Sunday 10 March), and of one session.
  const day = (iso) => s.times.findIndex((ms) => ms >= Date.parse(iso));
  await page.evaluate(([a, b]) => window.zarnPage.setView(a, b), [day('2024-03-07T14:30Z'), day('2024-03-13T20:00Z')]);
  const days = await checkAxes(page, s, 'America/New_York', 'New York time, a week', { least: 4 });
  assert.ok(days.includes('11'), `Monday 11 March is named: ${days.join(' ')}`);
  await page.evaluate(([a, b]) => window.zarnPage.setView(a, b), [day('2024-03-11T13:30Z'), day('2024-03-11T20:00Z')]);
  const hours = await checkAxes(page, s, 'America/New_York', 'New York time, one session', { least: 4 });
  // After the change the session opens at 09:30 New York time, 13:30 UTC.
  assert.ok(hours.includes('10:00') && hours.includes('12:00'), `the session's hours in New York time: ${hours.join(' ')}`);
  await page.selectOption('#zone', 'UTC');
  const utc = await checkAxes(page, s, 'UTC', 'the same session in UTC', { least: 4 });
  assert.ok(utc.includes('14:00') && utc.includes('16:00'), `the same hours in UTC: ${utc.join(' ')}`);
  assert.deepEqual(errors, []);
});

test('time axis: 10^6 one-minute bars, the latest drawn first and older ones as the view reaches them', async (t) => {
  const text = priceFile(sessionMinutes('2014-01-06', 2565).slice(0, 1e6), { start: 1000 });
  for (const [width, options] of [[1280, {}], [390, phone]]) {
    const { page, errors } = await open(browser, server.origin, t, options);
    await pick(page, scratch, 'million.csv', text);
    const s = await series(page);
    assert.equal(s.times.length, 1e6);
    const where = `10^6 bars at ${width} px`;
    await checkAxes(page, s, 'UTC', where, { least: 4 });
    await wheel(page, -240, 3);
    await checkAxes(page, s, 'UTC', `${where}, zoomed in`, { least: 2 });
    // Home: the first bars, which the chart had not been given yet.
    await page.focus('#chart');
    await page.keyboard.press('Home');
    await page.waitForFunction(() => window.zarnPage.view().lo === 0);
    await checkAxes(page, s, 'UTC', `${where}, at the first bar`, { least: 2 });
    await page.keyboard.press('End');
    await page.waitForFunction(() => window.zarnPage.view().hi === 1e6);
    assert.deepEqual(errors, []);
  }
});

test("time axis: the shared table's files with dates, at 1280 and 390 px", async (t) => {
  for (const options of [{}, phone]) {
    const { page, errors } = await open(browser, server.origin, t, options);
    for (const [k, row] of rules.entries()) {
      if (row.error || Object.keys(row.options).length || !row.series.some((x) => typeof x.time === 'number' && x.time > 1e9)) continue;
      const got = await pick(page, scratch, `${k}-${row.input}`, row.bytes);
      if (got.error || !got.results?.times) continue;
      const s = { times: got.results.times, prices: got.results.prices };
      // Files of a few bars: no indicator value at Length 14, so no scale there.
      await checkAxes(page, s, 'UTC', `${row.input} (${row.rule}) at ${options.viewport?.width ?? 1280} px`, { panes: ['price'] });
    }
    assert.deepEqual(errors, []);
  }
});
