// The module's bytes in a browser (or a worker): fetched from its URL.
export async function readModule(url) {
  const response = await fetch(url);
  if (!response.ok) {
    throw new Error(`zarn: cannot load ${url}: HTTP ${response.status}. Serve zarn.wasm and ` +
      'zarn-simd.wasm from the package beside the bundle, or pass their bytes as Zarn.load({ source })');
  }
  return response.arrayBuffer();
}
