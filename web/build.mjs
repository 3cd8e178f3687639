// Builds the page into build/web: the bundle (the package inside, from the
// wasm build), the two modules beside it (where the package's
// new URL('./zarn-simd.wasm', import.meta.url) finds them), its HTML and CSS,
// and the S&P 500 file as the default data. Nothing is fetched from
// elsewhere when the page is viewed.
import { build } from 'esbuild';
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..');
const zarnPackage = path.resolve(process.env.ZARN_JS_PACKAGE ?? path.join(root, 'build/wasm/js'));
const out = path.resolve(process.env.ZARN_WEB_OUT ?? path.join(root, 'build/web'));
const data = path.resolve(process.env.ZARN_TEST_DATA_DIR ?? path.join(root, '../shared/data'), 'sp500-2000.csv');

if (!existsSync(path.join(zarnPackage, 'zarn.wasm'))) {
  console.error(`error: no package in ${zarnPackage}; build it with: cmake --workflow --preset wasm`);
  process.exit(1);
}
mkdirSync(out, { recursive: true });
await build({
  entryPoints: [path.join(here, 'src/main.js')],
  bundle: true,
  format: 'esm',
  platform: 'browser',
  target: 'es2022',
  minify: process.env.ZARN_WEB_MINIFY !== "0",
  outfile: path.join(out, 'main.js'),
  alias: { zarn: zarnPackage },
  logLevel: 'warning',
});
for (const m of ['zarn.wasm', 'zarn-simd.wasm']) copyFileSync(path.join(zarnPackage, m), path.join(out, m));
copyFileSync(path.join(here, 'index.html'), path.join(out, 'index.html'));
copyFileSync(path.join(here, 'src/page.css'), path.join(out, 'page.css'));
// Read and written, not copied: the shared data may be read-only.
if (existsSync(data)) writeFileSync(path.join(out, 'sp500-2000.csv'), readFileSync(data));
else console.warn(`warning: no ${data}; the page will ask for a file`);
console.log(`page built in ${path.relative(process.cwd(), out) || '.'}`);
