// The package as a web developer gets it: `npm pack` of the built package,
// installed into a fresh project, then used from Node, type-checked with and
// without the DOM library, and bundled by vite and by esbuild into apps that
// compute the native library's golden digests in Debian's Chromium.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build as esbuild } from 'esbuild';
import { build as vite, createServer as viteServer } from 'vite';
import { goldenDigests, digest, sp500File } from '../../js/test/support.mjs';
import { serve, launch, openPage, noBrowserFetched } from './browser.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const packageDir = path.resolve(process.env.ZARN_JS_PACKAGE ?? path.join(root, 'build/wasm/js'));
const tsc = path.join(here, '../node_modules/typescript/bin/tsc');
const golden = goldenDigests.find((g) => g.length === 14 && g.smooth === 3);

const work = mkdtempSync(path.join(tmpdir(), 'zarn-package-'));
const app = path.join(work, 'app');
let tarball, packed, browser;

before(async () => {
  assert.ok(existsSync(path.join(packageDir, 'zarn.wasm')), `no package in ${packageDir}; build it with: cmake --workflow --preset wasm`);
  // The documented way: npm pack of the built package.
  const [info] = JSON.parse(execFileSync('npm', ['pack', packageDir, '--json', '--pack-destination', work], { encoding: 'utf8' }));
  tarball = path.join(work, info.filename);
  packed = info;
  mkdirSync(app);
  writeFileSync(path.join(app, 'package.json'), JSON.stringify({ name: 'fresh-app', private: true, type: 'module' }));
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--loglevel=error', tarball], { cwd: app, stdio: 'inherit' });
  for (const f of readdirSync(path.join(here, 'app'))) copyFileSync(path.join(here, 'app', f), path.join(app, f));
  browser = await launch();
});

after(async () => {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
  assert.ok(noBrowserFetched(), 'playwright-core fetched a browser');
});

test('the tarball holds the package and both modules', () => {
  const files = packed.files.map((f) => f.path).sort();
  assert.deepEqual(files, ['LICENSE', 'README.md', 'index.d.ts', 'index.js', 'package.json', 'prices.js', 'read-module.browser.js',
    'read-module.node.js', 'zarn-simd.wasm', 'zarn.wasm']);
  const version = /#define ZARN_VERSION_STRING "(.*)"/.exec(readFileSync(path.join(root, 'include/zarn.h'), 'utf8'))[1];
  assert.equal(packed.version, version, 'the package states the version of include/zarn.h');
});

test('Node: the installed package computes the golden digests', { skip: !existsSync(sp500File) && `no ${sp500File}` }, () => {
  const script = `
    import { readFileSync } from 'node:fs';
    import { Zarn } from 'zarn';
    const [header, ...rows] = readFileSync(${JSON.stringify(sp500File)}, 'utf8').trim().split('\\n');
    const close = header.split(',').indexOf('close');
    const closes = Float64Array.from(rows, (r) => Number(r.split(',')[close]));
    const zarn = await Zarn.load();
    const o = { empty: null, gaps: 'propagate' };
    console.log(JSON.stringify({ kernel: zarn.kernel, vel: Array.from(zarn.avgVel(closes, 14, 3, o)), acc: Array.from(zarn.avgAcc(closes, 14, 3, o)) }));`;
  writeFileSync(path.join(app, 'node-run.js'), script);
  const result = JSON.parse(execFileSync(process.execPath, ['node-run.js'], { cwd: app, encoding: 'utf8' }));
  assert.equal(digest(result.vel), golden.vel);
  assert.equal(digest(result.acc), golden.acc);
});

test('the declarations type-check with and without the DOM library', () => {
  const variants = { 'es2022 and @types/node': [['es2022'], ['node']], 'es2022 and the DOM': [['es2022', 'dom'], []] };
  for (const [what, [lib, types]] of Object.entries(variants)) {
    const config = {
      compilerOptions: { noEmit: true, strict: true, module: 'nodenext', moduleResolution: 'nodenext', target: 'es2022',
        lib, types, typeRoots: [path.join(here, '../node_modules/@types')] },
      files: ['usage.ts'],
    };
    writeFileSync(path.join(app, 'tsconfig.json'), JSON.stringify(config));
    try {
      execFileSync(process.execPath, [tsc, '-p', 'tsconfig.json'], { cwd: app, encoding: 'utf8' });
    } catch (e) {
      assert.fail(`tsc with ${what}:\n${e.stdout}${e.stderr}`);
    }
  }
});

// The two bundlers, as the package's README says to use them.
const bundlers = {
  // new URL('./zarn-simd.wasm', import.meta.url) is followed: no configuration.
  vite: async (out) => {
    await vite({ root: app, configFile: false, logLevel: 'warn', build: { outDir: out, emptyOutDir: true } });
  },
  // esbuild leaves the URLs as they are: the modules go beside the bundle.
  esbuild: async (out) => {
    await esbuild({ entryPoints: [path.join(app, 'main.js')], bundle: true, format: 'esm', outdir: out, logLevel: 'warning' });
    for (const m of ['zarn.wasm', 'zarn-simd.wasm']) copyFileSync(path.join(app, 'node_modules/zarn', m), path.join(out, m));
    copyFileSync(path.join(app, 'index.html'), path.join(out, 'index.html'));
  },
};

for (const [name, bundle] of Object.entries(bundlers)) {
  test(`${name}: the bundled app computes the golden digests in Chromium`, { skip: !existsSync(sp500File) && `no ${sp500File}` }, async (t) => {
    const out = path.join(work, `dist-${name}`);
    await bundle(out);
    writeFileSync(path.join(out, 'sp500-2000.csv'), readFileSync(sp500File));
    const server = await serve(out);
    t.after(() => server.close());
    const { page, context, elsewhere, errors } = await openPage(browser, server.origin);
    t.after(() => context.close());
    await page.goto(`${server.origin}/`);
    await page.waitForFunction(() => window.appResult || document.body.dataset.error, null, { timeout: 20000 })
      .catch(() => assert.fail(`no result; page errors: ${errors.join('; ')}`));
    const result = await page.evaluate(() => window.appResult);
    assert.equal(result.kernel, 'simd128');
    assert.equal(digest(result.vel), golden.vel, 'velocity');
    assert.equal(digest(result.acc), golden.acc, 'acceleration');
    assert.deepEqual(errors, []);
    assert.deepEqual(elsewhere, []);
  });
}

test("vite's dev server: the app runs with the package left out of pre-bundling", { skip: !existsSync(sp500File) && `no ${sp500File}` }, async (t) => {
  writeFileSync(path.join(app, 'sp500-2000.csv'), readFileSync(sp500File));
  const dev = await viteServer({ root: app, configFile: false, logLevel: 'warn', server: { host: '127.0.0.1', port: 0 },
    optimizeDeps: { exclude: ['zarn'] } });
  await dev.listen();
  t.after(() => dev.close());
  const origin = dev.resolvedUrls.local[0].replace(/\/$/, '');
  const { page, context, errors } = await openPage(browser, origin);
  t.after(() => context.close());
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => window.appResult, null, { timeout: 20000 })
    .catch(() => assert.fail(`no result; page errors: ${errors.join('; ')}`));
  assert.equal(digest((await page.evaluate(() => window.appResult)).vel), golden.vel);
});
