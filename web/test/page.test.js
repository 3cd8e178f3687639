// The built page in Debian's Chromium, served from 127.0.0.1 only: the
// native library's digests for the S&P 500 file, a redraw on a new Length,
// files read as the Node test of the reader says (and a bad one as an error
// that clears the chart), zoom, pan, reset, touch (a tap keeps the
// crosshair), the keyboard, the themes, the URL's settings, the CSV export,
// a dropped file, the text alternative, the status of a Length too long,
// the phone layout, and the screenshots the docs show (build/web-test/, or
// ZARN_SCREENSHOT_DIR=docs). The axes are axis.test.js's.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { goldenDigests, digest, sp500File } from '../../js/test/support.mjs';
import { serve, launch, noBrowserFetched } from './browser.js';
import { fileCases } from './file-cases.js';
import { rules, bits } from './csv-rules.js';
import { site, open as openSite, pick as pickFile, settled, still, priceFile, weekdays } from './page-support.js';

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

const open = (t, options, hash) => openSite(browser, server.origin, t, options, hash);
const pick = (page, name, content) => pickFile(page, scratch, name, content);
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const pixels = (page) => page.$$eval('#chart canvas', (all) => all.map((c) => c.toDataURL()).join());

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

  const before = await pixels(page);
  const [updates, draws] = await page.evaluate(() => [window.zarnPage.updates, window.zarnPage.draws()]);
  await page.fill('#length', '21');
  await page.waitForFunction((n) => window.zarnPage.updates > n, updates);
  await drawn(page, draws);
  const second = await page.evaluate(() => window.zarnPage.results());
  assert.equal(second.length, 21);
  assert.equal(digest(second.vel), golden(21, 3).vel, 'velocity, Length 21');
  assert.equal(digest(second.acc), golden(21, 3).acc, 'acceleration, Length 21');
  assert.notEqual(await pixels(page), before, 'the chart was not redrawn');

  // The crosshair's legend: date and the three panels' values in one line.
  const box = await page.$eval('#chart', (c) => c.getBoundingClientRect().toJSON());
  await page.mouse.move(box.x + box.width / 2, box.y + 100);
  const hovered = await page.evaluate((x) => window.zarnPage.barAt(x), box.width / 2);
  const day = new Date(second.times[hovered]).toISOString().slice(0, 10);
  await page.waitForFunction((d) => window.zarnPage.legend().startsWith(`${d}  ·  O `), day)
    .catch(async () => assert.fail(`the legend of bar ${hovered} (${day}): ${await page.evaluate(() => window.zarnPage.legend())}`));
  assert.match(await page.evaluate(() => window.zarnPage.legend()), /Vol [\d,]+ {2}· {2}Velocity -?[\d,.]+ {2}· {2}Acceleration -?[\d,.]+$/);
  await page.mouse.move(box.x + box.width / 2, box.y - 40);
  await page.waitForFunction(() => window.zarnPage.legend().startsWith('2020-04-17'));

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

test('zoom, pan and reset; touch: a pinch zooms, a finger drags, a tap keeps the crosshair on its bar', { skip: !haveData && `no ${sp500File}` }, async (t) => {
  const { page, errors } = await open(t, { viewport: { width: 1280, height: 860 }, hasTouch: true });
  const view = () => page.evaluate(() => window.zarnPage.view());
  const box = await page.$eval('#chart', (c) => c.getBoundingClientRect().toJSON());
  const cx = box.x + box.width / 2, cy = box.y + 150;
  const first = await view();
  assert.equal(first.hi, 5105, 'the latest bar is in view');

  await page.mouse.move(cx, cy);
  await page.mouse.wheel(0, -400);
  await page.waitForFunction((span) => { const v = window.zarnPage.view(); return v.hi - v.lo < span; }, first.hi - first.lo);
  await still(page);
  const zoomed = await view();
  assert.ok(zoomed.lo > first.lo && zoomed.hi < 5105, `wheel zooms around the pointer: ${JSON.stringify(zoomed)}`);

  await page.mouse.down();
  await page.mouse.move(cx + 200, cy, { steps: 4 });
  await page.mouse.up();
  await still(page);
  const panned = await view();
  assert.ok(panned.lo < zoomed.lo, `dragging right shows older bars: ${JSON.stringify([zoomed, panned])}`);
  assert.ok(Math.abs((panned.hi - panned.lo) - (zoomed.hi - zoomed.lo)) <= 2, 'a pan keeps the span');

  await page.click('#reset');
  await page.waitForFunction(([lo, hi]) => window.zarnPage.view().lo === lo && window.zarnPage.view().hi === hi, [first.lo, first.hi]);

  // Two fingers moving apart zoom in; one finger pans.
  const cdp = await page.context().newCDPSession(page);
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map(([x, y], id) => ({ x, y, id })) });
  await touch('touchStart', [[cx - 40, cy], [cx + 40, cy]]);
  for (const d of [80, 120, 160, 200]) await touch('touchMove', [[cx - d, cy], [cx + d, cy]]);
  await touch('touchEnd', []);
  await still(page);
  const pinched = await view();
  assert.ok(pinched.hi - pinched.lo < (first.hi - first.lo) / 2, `pinch zooms in: ${JSON.stringify(pinched)}`);
  await touch('touchStart', [[cx, cy]]);
  for (const d of [40, 80, 120]) await touch('touchMove', [[cx + d, cy]]);
  await touch('touchEnd', []);
  await still(page);
  const dragged = await view();
  assert.ok(dragged.lo < pinched.lo, `a finger drags the chart: ${JSON.stringify([pinched, dragged])}`);

  // A tap: the legend reads the tapped bar, and still does after the finger is gone.
  const x = box.width * 0.3;
  const bar = await page.evaluate((px) => window.zarnPage.barAt(px), x);
  const { times } = await page.evaluate(() => ({ times: window.zarnPage.results().times }));
  const date = new Date(times[bar]).toISOString().slice(0, 10);
  await page.waitForTimeout(600); // not the second tap of a double tap
  await page.touchscreen.tap(box.x + x, cy);
  await page.waitForFunction((d) => window.zarnPage.legend().startsWith(d), date, { timeout: 3000 })
    .catch(async () => assert.fail(`the tap on bar ${bar} (${date}): legend ${await page.evaluate(() => window.zarnPage.legend())}`));
  await page.waitForTimeout(600);
  await settled(page);
  assert.ok((await page.evaluate(() => window.zarnPage.legend())).startsWith(date), 'the legend left the tapped bar');
  assert.deepEqual(errors, []);
});

test('keyboard: the chart takes focus; arrows pan, + and - zoom, Home and End jump', { skip: !haveData && `no ${sp500File}` }, async (t) => {
  const { page, errors } = await open(t);
  const view = async () => { await still(page); return page.evaluate(() => window.zarnPage.view()); };
  // Tab order: the controls, the buttons, then the chart.
  await page.focus('#theme');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'chart');
  const start = await view();
  await page.keyboard.press('+');
  const zoomed = await view();
  assert.ok(zoomed.hi - zoomed.lo < start.hi - start.lo, `+ zooms in: ${JSON.stringify([start, zoomed])}`);
  await page.keyboard.press('ArrowLeft');
  const left = await view();
  assert.ok(left.lo < zoomed.lo && left.hi < zoomed.hi, `ArrowLeft shows older bars: ${JSON.stringify([zoomed, left])}`);
  await page.keyboard.press('ArrowRight');
  const right = await view();
  assert.ok(right.lo > left.lo, `ArrowRight shows newer bars: ${JSON.stringify([left, right])}`);
  await page.keyboard.press('-');
  const out = await view();
  assert.ok(out.hi - out.lo > right.hi - right.lo, `- zooms out: ${JSON.stringify([right, out])}`);
  await page.keyboard.press('Home');
  assert.equal((await view()).lo, 0, 'Home shows the first bar');
  await page.keyboard.press('End');
  assert.equal((await view()).hi, 5105, 'End shows the last bar');
  // Keys typed into Length are Length's.
  await page.click('#length');
  const before = await view();
  await page.keyboard.press('ArrowLeft');
  assert.deepEqual(await view(), before, 'an arrow in Length moved the chart');
  assert.deepEqual(errors, []);
});

test('the text alternative: a role, and the view summed up with its last values', { skip: !haveData && `no ${sp500File}` }, async (t) => {
  const { page } = await open(t);
  const read = () => page.evaluate(() => {
    const c = document.querySelector('#chart'), v = window.zarnPage.view(), r = window.zarnPage.results();
    return { role: c.getAttribute('role'), label: c.getAttribute('aria-label'), v, from: r.times[v.lo], to: r.times[v.hi - 1],
      close: r.prices[v.hi - 1], vel: r.vel[v.hi - 1], acc: r.acc[v.hi - 1] };
  });
  const reading = (x) => new Intl.NumberFormat('en-US', { maximumSignificantDigits: 6 }).format(x);
  const check = (a, why) => {
    const day = (ms) => new Date(ms).toISOString().slice(0, 10);
    assert.equal(a.role, 'img');
    assert.match(a.label, new RegExp(`${a.v.hi - a.v.lo >= 1000 ? '[\\d,]+' : a.v.hi - a.v.lo} bars from ${day(a.from)} to ${day(a.to)} \\(UTC\\)`), `${why}: ${a.label}`);
    assert.ok(a.label.includes(`last close ${reading(a.close)}`), `${why}: ${a.label}`);
    assert.ok(a.label.includes(`average velocity ${reading(a.vel)}`) && a.label.includes(`average acceleration ${reading(a.acc)}`), `${why}: ${a.label}`);
  };
  check(await read(), 'the first view');
  await page.focus('#chart');
  await page.keyboard.press('+');
  await page.keyboard.press('ArrowLeft');
  await still(page);
  const moved = await read();
  assert.ok(moved.v.hi < 5105);
  check(moved, 'after zooming and panning');
});

test('themes: the colour scheme chooses, the toggle overrides, both redraw the chart', { skip: !haveData && `no ${sp500File}` }, async (t) => {
  const { page, errors } = await open(t, { viewport: { width: 1280, height: 860 }, colorScheme: 'dark' });
  const look = () => page.evaluate(() => ({ theme: document.documentElement.dataset.theme, background: getComputedStyle(document.body).backgroundColor,
    pressed: document.querySelector('#theme').getAttribute('aria-pressed') }));
  const dark = await look();
  assert.deepEqual(dark, { theme: 'dark', background: 'rgb(19, 23, 34)', pressed: 'true' });
  const darkPixels = await pixels(page);
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: path.join(shots, 'web-page-dark.png') });
  await page.click('#theme');
  await settled(page);
  assert.deepEqual(await look(), { theme: 'light', background: 'rgb(255, 255, 255)', pressed: 'false' });
  assert.notEqual(await pixels(page), darkPixels, 'the chart kept its dark colours');
  await page.waitForFunction(() => location.hash.includes('theme=light'));
  await page.click('#theme');
  await page.waitForFunction(() => location.hash.includes('theme=dark'));
  assert.equal((await look()).theme, 'dark');
  assert.deepEqual(errors, []);
});

test("the URL's hash: Length, Smooth, the zone, the panes and the view, restored with the same file", async (t) => {
  const text = priceFile(weekdays('2021-01-04', 900));
  const { page } = await open(t);
  await pick(page, 'days.csv', text);
  await page.fill('#length', '21');
  await page.fill('#smooth', '5');
  await page.selectOption('#zone', 'America/New_York');
  await page.uncheck('#show-acc');
  await page.check('#log');
  await page.evaluate(() => window.zarnPage.setView(300, 420));
  await still(page);
  const saved = await page.evaluate(() => window.zarnPage.view());
  await page.waitForFunction(() => /length=21.*smooth=5.*acc=0.*log=1.*file=days\.csv/.test(location.hash) && location.hash.includes('from='));
  const hash = await page.evaluate(() => location.hash);
  assert.match(hash, /zone=America\/New_York/);

  const { page: again } = await open(t, undefined, hash);
  assert.deepEqual(await again.evaluate(() => ({ length: document.querySelector('#length').value, smooth: document.querySelector('#smooth').value,
    zone: document.querySelector('#zone').value, acc: document.querySelector('#show-acc').checked, log: document.querySelector('#log').checked })),
  { length: '21', smooth: '5', zone: 'America/New_York', acc: false, log: true });
  const got = await pick(again, 'days.csv', text);
  assert.equal(got.results.length, 21);
  assert.equal(got.results.smooth, 5);
  await still(again);
  assert.deepEqual(await again.evaluate(() => window.zarnPage.view()), saved, 'the view in the URL');
  assert.deepEqual(await again.evaluate(() => window.zarnPage.valueLabels('acc')), [], 'the hidden pane');
  // Another file: the settings stay, the view is the file's latest bars.
  const other = await pick(again, 'other.csv', priceFile(weekdays('2021-01-04', 900), { seed: 9 }));
  assert.equal(other.results.length, 21);
  assert.equal((await again.evaluate(() => window.zarnPage.view())).hi, 900);
});

test('Export CSV: the series and both indicators, each number the shortest text of its float32', async (t) => {
  const { page, errors } = await open(t);
  // A gap row, a price that is not short in binary32, dates.
  await pick(page, 'export.csv', 'date,close\n2024-01-02,100.1\n2024-01-03,\n2024-01-04,101.3\n2024-01-05,99.7\n2024-01-08,0.3\n2024-01-09,102.25\n');
  await page.fill('#length', '1');
  await page.fill('#smooth', '2');
  await page.waitForFunction(() => window.zarnPage.results()?.length === 1 && window.zarnPage.results()?.smooth === 2);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#export')]);
  assert.equal(download.suggestedFilename(), 'export-length1-smooth2.csv');
  const text = readFileSync(await download.path(), 'utf8');
  const r = await page.evaluate(() => window.zarnPage.results());
  const [header, ...lines] = text.trimEnd().split('\n');
  assert.equal(header, 'date,price,avg_vel,avg_acc');
  assert.equal(lines.length, r.rows);
  const EMPTY = Math.fround(3.4e38);
  const shortest = (cell, v, why) => {
    if (cell === '') {
      assert.ok(Number.isNaN(v) || v === EMPTY, `${why}: an empty cell for ${v}`);
      return;
    }
    assert.equal(bits(Math.fround(Number(cell))), bits(v), `${why}: ${cell} is not the float32 ${v}`);
    const digits = cell.replace(/^-|e.*$|\./g, '').replace(/^0+/, '').length;
    if (digits > 1) assert.notEqual(bits(Math.fround(Number(v.toPrecision(digits - 1)))), bits(v), `${why}: ${cell} is longer than it needs`);
  };
  for (const [i, line] of lines.entries()) {
    const [date, price, vel, acc] = line.split(',');
    assert.equal(date, new Date(r.times[i]).toISOString().slice(0, 10));
    shortest(price, r.prices[i], `line ${i + 2} price`);
    shortest(vel, r.vel[i], `line ${i + 2} avg_vel`);
    shortest(acc, r.acc[i], `line ${i + 2} avg_acc`);
  }
  assert.equal(lines[1], '2024-01-03,,,', 'the gap row: every cell empty');
  assert.equal(lines[0].split(',')[1], '100.1', '100.1 is written as 100.1, not as its double');
  assert.ok(lines.slice(2).every((l) => l.split(',')[2] !== ''), 'velocities from the second priced bar on');
  assert.deepEqual(errors, []);
});

test('Export CSV of the S&P 500 file: bit for bit what the page computed', { skip: !haveData && `no ${sp500File}` }, async (t) => {
  const { page } = await open(t);
  const { csv, r } = await page.evaluate(() => ({ csv: window.zarnPage.csv(), r: window.zarnPage.results() }));
  const lines = csv.trimEnd().split('\n').slice(1);
  const back = (cell) => (cell === '' ? Math.fround(3.4e38) : Math.fround(Number(cell)));
  assert.deepEqual(lines.map((l) => bits(back(l.split(',')[2]))), r.vel.map(bits), 'avg_vel');
  assert.deepEqual(lines.map((l) => bits(back(l.split(',')[3]))), r.acc.map(bits), 'avg_acc');
  assert.deepEqual(lines.map((l) => bits(Math.fround(Number(l.split(',')[1])))), r.prices.map(bits), 'price');
});

test('a file dropped on the page is read; a Length too long says so and draws no scale', { skip: !haveData && `no ${sp500File}` }, async (t) => {
  const { page, errors } = await open(t);
  const before = await page.evaluate(() => window.zarnPage.updates);
  await page.evaluate((text) => {
    const data = new DataTransfer();
    data.items.add(new File([text], 'dropped.csv', { type: 'text/csv' }));
    for (const type of ['dragover', 'drop']) document.querySelector('#legend').dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));
  }, 'date,close\n2024-01-02,10\n2024-01-03,11\n2024-01-04,12.5\n');
  await page.waitForFunction((n) => window.zarnPage.updates > n, before);
  const r = await page.evaluate(() => window.zarnPage.results());
  assert.deepEqual(r.prices, [10, 11, 12.5]);
  assert.match(await page.textContent('#summary'), /^dropped\.csv · close/);

  const status = async () => page.evaluate(() => ({ text: document.querySelector('#status').textContent,
    warning: document.querySelector('#status').classList.contains('warning'), error: document.querySelector('#status').classList.contains('error') }));
  assert.deepEqual(await status(), { text: '3 bars · Length 14 needs more than 14 bars; the file has 3 bars', warning: true, error: false });
  await still(page);
  for (const pane of ['vel', 'acc']) assert.deepEqual(await page.evaluate((p) => window.zarnPage.valueLabels(p), pane), [], `no scale on ${pane}`);

  await pick(page, 'sp500.csv', readFileSync(sp500File));
  await page.fill('#length', '6000');
  await page.waitForFunction(() => window.zarnPage.results()?.length === 6000);
  assert.deepEqual(await status(), { text: '5,105 bars · Length 6000 needs more than 6,000 bars; the file has 5,105 bars', warning: true, error: false });
  await still(page);
  for (const pane of ['vel', 'acc']) assert.deepEqual(await page.evaluate((p) => window.zarnPage.valueLabels(p), pane), [], `no scale on ${pane}`);
  await page.fill('#length', '3000');
  await page.waitForFunction(() => window.zarnPage.results()?.length === 3000);
  assert.deepEqual(await status(), { text: '5,105 bars · Length 3000 needs more than 6,001 bars for an acceleration; the file has 5,105 bars', warning: true, error: false });
  await page.fill('#length', '14');
  await page.waitForFunction(() => window.zarnPage.results()?.length === 14);
  assert.deepEqual((await status()).warning, false);
  assert.deepEqual(errors, []);
});

test('at 390 px: settings folded, nothing wider than the screen, panes at full height', { skip: !haveData && `no ${sp500File}` }, async (t) => {
  for (const colorScheme of ['light', 'dark']) {
    const { page, errors } = await open(t, { ...phone, colorScheme });
    const layout = await page.evaluate(() => ({
      open: document.querySelector('#settings').open,
      scrollWidth: document.documentElement.scrollWidth,
      chart: document.querySelector('#chart').getBoundingClientRect().toJSON(),
    }));
    assert.equal(layout.open, false, 'the settings start folded');
    assert.ok(layout.scrollWidth <= 390, `the page is ${layout.scrollWidth} px wide`);
    assert.ok(layout.chart.width <= 390 && layout.chart.height >= 500, `chart ${layout.chart.width} x ${layout.chart.height}`);
    mkdirSync(shots, { recursive: true });
    await page.screenshot({ path: path.join(shots, colorScheme === 'dark' ? 'web-page-390-dark.png' : 'web-page-390.png') });
    assert.deepEqual(errors, []);
  }
});
