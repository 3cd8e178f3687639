// The built page in a real Chromium (Debian's, driven by playwright-core,
// which downloads no browser of its own): served from 127.0.0.1 only, it
// computes the native library's digests for the S&P 500 file and redraws
// when Length changes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { goldenDigests, digest, sp500File } from '../../js/test/support.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const site = path.resolve(process.env.ZARN_WEB_OUT ?? path.join(root, 'build/web'));
const screenshot = path.resolve(process.env.ZARN_SCREENSHOT ?? path.join(site, '../web-test/page.png'));

// Where playwright-core would keep browsers of its own: it must stay absent.
const scratch = mkdtempSync(path.join(tmpdir(), 'zarn-page-'));
const browsersPath = path.join(scratch, 'browsers');
process.env.PLAYWRIGHT_BROWSERS_PATH = browsersPath;
process.env.PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD = '1';
const { chromium } = await import('playwright-core');

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (existsSync(candidate)) return candidate;
    }
  }
  return '/usr/bin/chromium';
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.csv': 'text/csv' };

function serve() {
  const server = createServer((request, response) => {
    const file = path.join(site, path.normalize(new URL(request.url, 'http://x').pathname.replace(/\/$/, '/index.html')));
    if (!file.startsWith(site) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': types[path.extname(file)] ?? 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const golden = (length, smooth) => goldenDigests.find((g) => g.length === length && g.smooth === smooth);

test('the page computes the native digests and redraws on a new Length', { skip: !existsSync(sp500File) && `no ${sp500File}` }, async (t) => {
  assert.ok(existsSync(path.join(site, 'index.html')), `no page in ${site}; build it with: npm --prefix web run build`);
  const server = await serve();
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({
    executablePath: findChromium(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  t.after(async () => {
    await browser.close();
    server.close();
    rmSync(scratch, { recursive: true, force: true });
  });
  const page = await browser.newPage({ viewport: { width: 1200, height: 820 } });
  const elsewhere = [], errors = [];
  await page.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(`${origin}/`)) return route.continue();
    elsewhere.push(url);
    return route.abort();
  });
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));

  await page.goto(`${origin}/`);
  await page.waitForFunction(() => window.zarnPage?.ready === true);
  const first = await page.evaluate(() => window.zarnPage.results());
  assert.equal(first.kernel, 'simd128');
  assert.equal(first.vel.length, 5105);
  assert.equal(digest(first.vel), golden(14, 3).vel, 'velocity, Length 14');
  assert.equal(digest(first.acc), golden(14, 3).acc, 'acceleration, Length 14');
  assert.match(await page.textContent('#status'), /5105 bars · velocity and acceleration in \d+\.\d\d ms \(simd128\)/);

  const velocityPixels = () => page.$eval('#velocity canvas', (c) => c.toDataURL());
  const before = await velocityPixels();
  const updates = await page.evaluate(() => window.zarnPage.updates);
  await page.fill('#length', '21');
  await page.waitForFunction((n) => window.zarnPage.updates > n, updates);
  const second = await page.evaluate(() => window.zarnPage.results());
  assert.equal(second.length, 21);
  assert.equal(digest(second.vel), golden(21, 3).vel, 'velocity, Length 21');
  assert.equal(digest(second.acc), golden(21, 3).acc, 'acceleration, Length 21');
  assert.notEqual(await velocityPixels(), before, 'the velocity panel was not redrawn');

  mkdirSync(path.dirname(screenshot), { recursive: true });
  await page.screenshot({ path: screenshot });
  assert.deepEqual(errors, []);
  assert.deepEqual(elsewhere, [], 'requests beyond the local server');
  assert.ok(!existsSync(browsersPath), 'playwright-core fetched a browser');
});
