// Type-checked with and without the DOM library: every exported name used
// as documented, and a few misuses that must not compile.
import { Zarn, VelocityStream, AccelerationStream, EMPTY_VALUE, MAX_LENGTH, simdSupported, load } from 'zarn';
import type { Options, VelocityOptions, LoadOptions, GapPolicy, Series } from 'zarn';

async function main(): Promise<void> {
  const bytes: Uint8Array = new Uint8Array(8);
  const loadOptions: LoadOptions = { simd: simdSupported(), baseUrl: new URL('https://example.org/zarn/') };
  const zarn: Zarn = await Zarn.load(loadOptions);
  await Zarn.load({ source: bytes.buffer });
  await load({ source: bytes, simd: false });
  const kernel: 'simd128' | 'scalar' = zarn.kernel;
  const closes: Series = new Float64Array([1, 2, 3]);
  const gaps: GapPolicy = 'skip';
  const velOptions: VelocityOptions = { empty: null, gaps, seed: 'empty' };
  const accOptions: Options = { empty: EMPTY_VALUE, gaps: 'propagate' };
  const vel: Float32Array = zarn.avgVel(closes, 14, 3, velOptions);
  const acc: Float32Array = zarn.avgAcc([1, 2, 3], MAX_LENGTH, 3, accOptions);
  const stream = new VelocityStream(14, 3, { seed: 'value' });
  const next: number = stream.update(vel[0] ?? 0) + new AccelerationStream(2, 3).update(acc[0] ?? 0);
  // @ts-expect-error: the acceleration has no seed
  zarn.avgAcc(closes, 14, 3, { seed: 'empty' });
  // @ts-expect-error: an unknown option
  zarn.avgVel(closes, 14, 3, { gap: 'error' });
  // @ts-expect-error: a string is not a series
  zarn.avgVel('1,2,3', 14, 3);
  console.log(kernel, next, zarn.memoryBytes, stream.length, stream.smooth);
}

void main();
