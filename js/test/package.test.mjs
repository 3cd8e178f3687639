// The packed package in a fresh project, for what web/test/package.test.js
// does not cover: its declarations under lib es2022 alone (no DOM, no
// @types/node) and with esnext's disposables, CommonJS require(), a string
// baseUrl against the page's base URL in Chromium, and an app bundled by
// parcel 2 with its one setting, run in Chromium against the golden digests.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { goldenDigests, digest, sp500File } from './support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const packageDir = path.resolve(process.env.ZARN_JS_PACKAGE ?? path.join(root, 'build/wasm/js'));
const webModules = path.join(root, 'web/node_modules');
const tsc = path.join(webModules, 'typescript/bin/tsc');
const parcel = path.join(here, 'parcel/node_modules/.bin/parcel');
const golden = goldenDigests.find((g) => g.length === 14 && g.smooth === 3);
const { serve, launch, openPage, noBrowserFetched } = await import('../../web/test/browser.js');

const work = mkdtempSync(path.join(tmpdir(), 'zarn-js-package-'));
const app = path.join(work, 'app');
let tarball, browser;

// A fresh project with the tarball installed; its package.json as given.
function freshApp(dir, manifest) {
  mkdirSync(dir, { recursive: true });
  writeFileSync(path.join(dir, 'package.json'), JSON.stringify({ name: path.basename(dir), private: true, type: 'module', ...manifest }));
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--loglevel=error', tarball], { cwd: dir, stdio: 'inherit' });
}

before(async () => {
  assert.ok(existsSync(path.join(packageDir, 'zarn.wasm')), `no package in ${packageDir}; build it with: cmake --workflow --preset wasm`);
  const [info] = JSON.parse(execFileSync('npm', ['pack', packageDir, '--json', '--pack-destination', work], { encoding: 'utf8' }));
  tarball = path.join(work, info.filename);
  freshApp(app, {});
  browser = await launch();
});

after(async () => {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
  assert.ok(noBrowserFetched(), 'playwright-core fetched a browser');
});

test('the declarations compile under lib es2022 alone, and with the DOM, @types/node or esnext', () => {
  for (const f of readdirSync(path.join(here, 'types'))) copyFileSync(path.join(here, 'types', f), path.join(app, f));
  // [lib, types]: disposable.ts (`using`) needs esnext's disposables.
  const variants = [[['es2022'], []], [['es2022', 'dom'], []], [['es2022'], ['node']], [['esnext', 'dom'], []],
    [['es2022', 'esnext.disposable'], ['node']]];
  for (const [lib, types] of variants) {
    const files = lib.some((l) => l.startsWith('esnext')) ? ['usage.ts', 'disposable.ts'] : ['usage.ts'];
    const config = {
      compilerOptions: { noEmit: true, strict: true, module: 'nodenext', moduleResolution: 'nodenext', target: 'es2022',
        lib, types, typeRoots: [path.join(webModules, '@types')] },
      files,
    };
    writeFileSync(path.join(app, 'tsconfig.json'), JSON.stringify(config));
    try {
      execFileSync(process.execPath, [tsc, '-p', 'tsconfig.json'], { cwd: app, encoding: 'utf8' });
    } catch (e) {
      assert.fail(`tsc with lib ${lib} and types [${types}]:\n${e.stdout}${e.stderr}`);
    }
  }
});

// require() of an ES module: Node 20.19 and later on the 20 line, 22.12 on
// the 22 line, every release from 23.
function requiresEsm([major, minor]) {
  return major >= 23 || (major === 22 && minor >= 12) || (major === 20 && minor >= 19);
}

test(`CommonJS require('zarn') (Node ${process.versions.node})`, () => {
  writeFileSync(path.join(app, 'required.cjs'), `
    const { Zarn, VelocityStream } = require('zarn');
    Zarn.load().then((zarn) => {
      const stream = new VelocityStream(1, 1, undefined, zarn);
      console.log(JSON.stringify([zarn.kernel, ...[0, 1, 4, 9].map((x) => stream.update(x))]));
    });`);
  const version = process.versions.node.split('.').map(Number);
  if (requiresEsm(version)) {
    const out = execFileSync(process.execPath, ['required.cjs'], { cwd: app, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    assert.deepEqual(JSON.parse(out), [execFileSync(process.execPath, ['--input-type=module', '-e',
      "import { simdSupported } from 'zarn'; console.log(simdSupported() ? 'simd128' : 'scalar')"], { cwd: app, encoding: 'utf8' }).trim(), null, 1, 600, 1000]);
  } else {
    assert.throws(() => execFileSync(process.execPath, ['required.cjs'], { cwd: app, stdio: 'pipe' }), /ERR_REQUIRE_ESM/);
  }
});

// A browser that stops answering fails the test instead of holding the suite.
const inBrowser = { timeout: 120_000 };

test('in Chromium a string baseUrl is relative to the page, <base> included', inBrowser, async (t) => {
  const site = path.join(work, 'site');
  cpSync(path.join(app, 'node_modules/zarn'), path.join(site, 'vendor/zarn'), { recursive: true });
  // Unbundled: an import map stands in for the package's "imports".
  const script = (baseUrls) => `<script type="importmap">{ "imports": { "#read-module": "/vendor/zarn/read-module.browser.js" } }</script>
  <script type="module">
    import { Zarn, VelocityStream } from '/vendor/zarn/index.js';
    const result = {};
    try { new VelocityStream(2, 1); } catch (e) { result.early = e.message; }
    result.kernels = [];
    for (const baseUrl of ${JSON.stringify(baseUrls)}) result.kernels.push((await Zarn.load({ baseUrl, simd: false })).kernel);
    const stream = new VelocityStream(1, 1, { empty: null });
    result.values = [0, 1, 4].map((x) => stream.update(x));
    result.preview = stream.preview(9);
    result.loaded = VelocityStream.load(stream.save()).update(9);
    window.result = result;
  </script>`;
  mkdirSync(path.join(site, 'app/deep'), { recursive: true });
  writeFileSync(path.join(site, 'app/deep/page.html'), `<!doctype html><meta charset="utf-8">${script(['../../vendor/zarn', '/vendor/zarn/', '../../vendor/zarn/'])}`);
  writeFileSync(path.join(site, 'app/based.html'), `<!doctype html><meta charset="utf-8"><base href="/vendor/zarn/">${script(['./', '.', ''])}`);
  const server = await serve(site);
  t.after(() => server.close());
  for (const page of ['app/deep/page.html', 'app/based.html']) {
    const { page: tab, context, elsewhere, errors } = await openPage(browser, server.origin);
    t.after(() => context.close());
    await tab.goto(`${server.origin}/${page}`);
    await tab.waitForFunction(() => window.result, null, { timeout: 20000 }).catch(() => assert.fail(`${page}: no result; errors: ${errors.join('; ')}`));
    const result = await tab.evaluate(() => window.result);
    assert.match(result.early, /needs the module loaded first: await Zarn\.load\(\)/, page);
    assert.deepEqual(result.kernels, ['scalar', 'scalar', 'scalar'], page);
    assert.deepEqual(result.values.slice(1), [1, 600], page);
    assert.equal(result.preview, 1000, page);
    assert.equal(result.loaded, 1000, page);
    assert.deepEqual([errors, elsewhere], [[], []], page);
  }
});

test('parcel 2 bundles the app with packageExports on, which runs in Chromium', { ...inBrowser, skip: (!existsSync(parcel) && 'no parcel: scripts/install-deps web installs it') || (!existsSync(sp500File) && `no ${sp500File}`) }, async (t) => {
  // The one setting docs/javascript.md gives: parcel reads the package's
  // "exports" and "imports" (its #read-module) only with it.
  const dir = path.join(work, 'parcel-app');
  freshApp(dir, { '@parcel/resolver-default': { packageExports: true } });
  for (const f of ['index.html', 'main.js']) copyFileSync(path.join(root, 'web/test/app', f), path.join(dir, f));
  const out = path.join(dir, 'dist');
  execFileSync(parcel, ['build', 'index.html', '--dist-dir', out, '--cache-dir', path.join(work, 'parcel-cache'), '--no-autoinstall', '--public-url', './', '--log-level', 'warn'],
    { cwd: dir, stdio: 'inherit' });
  assert.equal(readdirSync(out).filter((f) => f.endsWith('.wasm')).length, 2, 'both modules copied');
  writeFileSync(path.join(out, 'sp500-2000.csv'), readFileSync(sp500File));
  const server = await serve(out);
  t.after(() => server.close());
  const { page, context, elsewhere, errors } = await openPage(browser, server.origin);
  t.after(() => context.close());
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => window.appResult, null, { timeout: 20000 }).catch(() => assert.fail(`no result; page errors: ${errors.join('; ')}`));
  const result = await page.evaluate(() => window.appResult);
  assert.equal(result.kernel, 'simd128');
  assert.equal(digest(result.vel), golden.vel, 'velocity');
  assert.equal(digest(result.acc), golden.acc, 'acceleration');
  assert.deepEqual([errors, elsewhere], [[], []]);
});
