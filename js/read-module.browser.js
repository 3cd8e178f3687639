// The module's bytes in a browser (or a worker): fetched from its URL.
export async function readModule(url) {
  const response = await fetch(url);
  if (!response.ok) {
    throw new Error(`zarn: cannot load ${url}: HTTP ${response.status}. Serve zarn.wasm and ` +
      'zarn-simd.wasm from the package beside the bundle, or pass their bytes as Zarn.load({ source })');
  }
  return response.arrayBuffer();
}

// A browser fetches nothing synchronously: a stream made without a Zarn
// needs one loaded first.
export function readModuleSync(url, what = 'a stream') {
  throw new Error(`zarn: ${what} needs the module loaded first: await Zarn.load() (or pass the Zarn it returns) ` +
    `before making a stream (${url} is not read synchronously)`);
}

// A string baseUrl: relative to the document's base URL (a worker's own
// URL), a folder whether or not it ends in '/'.
export function resolveBaseUrl(base) {
  const page = globalThis.document?.baseURI ?? globalThis.location?.href;
  const folder = base === '' || base.endsWith('/') ? base : `${base}/`;
  return page === undefined ? new URL(folder) : new URL(folder, page);
}
