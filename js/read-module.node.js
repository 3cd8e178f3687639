// The module's bytes under Node.js: file: URLs from the disk, others fetched.
import { readFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

function missing(url) {
  const file = fileURLToPath(url);
  return new Error(`zarn: ${file} is missing. This folder is not a built package: build it with ` +
    '`cmake --workflow --preset wasm` (build/wasm/js holds both modules) and install that, ' +
    'or the tarball `npm pack build/wasm/js` makes');
}

export async function readModule(url) {
  if (url.protocol !== 'file:') {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`zarn: cannot load ${url}: HTTP ${response.status}`);
    return response.arrayBuffer();
  }
  try {
    return await readFile(url);
  } catch (e) {
    if (e.code !== 'ENOENT') throw e;
    throw missing(url);
  }
}

// For a stream made before any Zarn.load(): the package's own module, read
// at once.
export function readModuleSync(url) {
  try {
    return readFileSync(url);
  } catch (e) {
    if (e.code !== 'ENOENT') throw e;
    throw missing(url);
  }
}

// A string baseUrl: an absolute URL as it is (file:, http:, ...), anything
// else a folder relative to the working directory.
export function resolveBaseUrl(base) {
  if (/^[a-z][a-z0-9+.-]+:/i.test(base)) return new URL(base.endsWith('/') ? base : `${base}/`);
  const url = pathToFileURL(path.resolve(base));
  return new URL(url.href.endsWith('/') ? url.href : `${url.href}/`);
}
