// The chart page built as a web developer would build it: its sources, the
// packed zarn package and klinecharts from npm in a fresh project, bundled
// by vite, esbuild, webpack 5 and parcel 2 (parcel with the package's one
// setting, packageExports), each build run in Debian's Chromium, where it
// computes the native library's golden digests and draws its axes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build as esbuild } from 'esbuild';
import { build as vite } from 'vite';
import webpack from 'webpack';
import MinimizerPlugin from 'minimizer-webpack-plugin';
import { goldenDigests, digest, sp500File } from '../../js/test/support.mjs';
import { serve, launch, openPage, noBrowserFetched } from './browser.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const packageDir = path.resolve(process.env.ZARN_JS_PACKAGE ?? path.join(root, 'build/wasm/js'));
const parcel = path.join(root, 'js/test/parcel/node_modules/.bin/parcel');
const chartVersion = JSON.parse(readFileSync(path.join(here, '../package.json'), 'utf8')).dependencies.klinecharts;
const golden = goldenDigests.find((g) => g.length === 14 && g.smooth === 3);
const work = mkdtempSync(path.join(tmpdir(), 'zarn-bundlers-'));
let tarball, browser;

before(async () => {
  assert.ok(existsSync(path.join(packageDir, 'zarn.wasm')), `no package in ${packageDir}; build it with: cmake --workflow --preset wasm`);
  const [info] = JSON.parse(execFileSync('npm', ['pack', packageDir, '--json', '--pack-destination', work], { encoding: 'utf8' }));
  tarball = path.join(work, info.filename);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
  assert.ok(noBrowserFetched(), 'playwright-core fetched a browser');
});

// A fresh project holding the page: index.html, page.css and the modules
// of web/src beside them, zarn and klinecharts installed.
function project(name, manifest = {}) {
  const dir = path.join(work, name);
  mkdirSync(dir);
  writeFileSync(path.join(dir, 'package.json'), JSON.stringify({ name, private: true, type: 'module', ...manifest }));
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--loglevel=error', tarball, `klinecharts@${chartVersion}`], { cwd: dir, stdio: 'inherit' });
  copyFileSync(path.join(here, '../index.html'), path.join(dir, 'index.html'));
  for (const f of readdirSync(path.join(here, '../src'))) copyFileSync(path.join(here, '../src', f), path.join(dir, f));
  return dir;
}

const besideBundle = (dir, out) => {
  for (const f of ['index.html', 'page.css']) copyFileSync(path.join(dir, f), path.join(out, f));
};

const bundlers = {
  vite: async (dir, out) => {
    await vite({ root: dir, configFile: false, logLevel: 'warn', build: { outDir: out, emptyOutDir: true } });
  },
  // esbuild leaves new URL(..., import.meta.url) as it is: the modules go beside the bundle.
  esbuild: async (dir, out) => {
    await esbuild({ entryPoints: [path.join(dir, 'main.js')], bundle: true, format: 'esm', minify: true, outdir: out, logLevel: 'warning' });
    for (const m of ['zarn.wasm', 'zarn-simd.wasm']) copyFileSync(path.join(dir, 'node_modules/zarn', m), path.join(out, m));
    besideBundle(dir, out);
  },
  // webpack 5 turns new URL(..., import.meta.url) into assets of its own.
  // Its minimizer as webpack 5.114 sets it up by default makes klinecharts
  // throw "SymbolDefaultPrecisionConstants is not defined"; the same
  // minimizer with its own defaults does not.
  webpack: async (dir, out) => {
    const stats = await new Promise((resolve, reject) => webpack({
      mode: 'production', context: dir, entry: './main.js', output: { path: out, filename: 'main.js' }, performance: { hints: false },
      optimization: { minimizer: [new MinimizerPlugin()] },
    }, (e, s) => (e ? reject(e) : resolve(s))));
    assert.ok(!stats.hasErrors(), stats.toString('errors-only'));
    besideBundle(dir, out);
  },
  parcel: async (dir, out) => {
    execFileSync(parcel, ['build', 'index.html', '--dist-dir', out, '--cache-dir', path.join(dir, '.parcel-cache'), '--no-autoinstall',
      '--public-url', './', '--log-level', 'warn'], { cwd: dir, stdio: 'inherit' });
  },
};
const manifests = { parcel: { '@parcel/resolver-default': { packageExports: true } } };

for (const [name, bundle] of Object.entries(bundlers)) {
  const skip = (!existsSync(sp500File) && `no ${sp500File}`) || (name === 'parcel' && !existsSync(parcel) && 'no parcel: scripts/install-deps web installs it');
  test(`the page bundled by ${name} computes the golden digests and draws its chart in Chromium`, { skip }, async (t) => {
    const dir = project(`page-${name}`, manifests[name]);
    const out = path.join(dir, 'dist');
    await bundle(dir, out);
    assert.equal(readdirSync(out, { recursive: true }).filter((f) => String(f).endsWith('.wasm')).length, 2, 'both modules in the build');
    writeFileSync(path.join(out, 'sp500-2000.csv'), readFileSync(sp500File));
    const server = await serve(out);
    t.after(() => server.close());
    const { page, context, elsewhere, errors } = await openPage(browser, server.origin, { viewport: { width: 1280, height: 860 } });
    t.after(() => context.close());
    await page.goto(`${server.origin}/`);
    await page.waitForFunction(() => window.zarnPage?.ready && window.zarnPage.results(), null, { timeout: 20000 })
      .catch(async () => assert.fail(`no result; status: ${await page.textContent('#status')}; page errors: ${errors.join('; ')}`));
    await page.waitForFunction(() => window.zarnPage.marks().length > 3 && window.zarnPage.valueLabels('acc').length >= 3);
    const r = await page.evaluate(() => window.zarnPage.results());
    assert.equal(r.kernel, 'simd128');
    assert.equal(digest(r.vel), golden.vel, 'velocity');
    assert.equal(digest(r.acc), golden.acc, 'acceleration');
    assert.deepEqual([errors, elsewhere], [[], []]);
  });
}
