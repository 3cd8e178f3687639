// The module's bytes under Node.js: file: URLs from the disk, others fetched.
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';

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
    const file = fileURLToPath(url);
    throw new Error(`zarn: ${file} is missing. This folder is not a built package: build it with ` +
      '`cmake --workflow --preset wasm` (build/wasm/js holds both modules) and install that, ' +
      'or the tarball `npm pack build/wasm/js` makes');
  }
}
