// Type-checked under lib es2022 alone (no DOM, no @types/node), and with
// each of them and with esnext's disposables: every exported name used as
// documented, and misuses that must not compile.
import { Zarn, VelocityStream, AccelerationStream, EMPTY_VALUE, MAX_LENGTH, simdSupported, load } from 'zarn';
import type { Options, VelocityOptions, LoadOptions, GapPolicy, Series, ZarnErrorFields } from 'zarn';

// No console under lib es2022 alone.
declare function show(...values: unknown[]): void;

async function main(): Promise<void> {
  const bytes: Uint8Array = new Uint8Array(8);
  const loadOptions: LoadOptions = { simd: simdSupported(), baseUrl: './vendor/zarn' };
  const zarn: Zarn = await Zarn.load(loadOptions);
  await Zarn.load({ baseUrl: { href: 'https://example.org/zarn/' } });
  await Zarn.load({ source: bytes.buffer });
  await load({ source: bytes, simd: false });
  const kernel: 'simd128' | 'scalar' = zarn.kernel;
  const closes: Series = new Float64Array([1, 2, 3]);
  const gaps: GapPolicy = 'skip';
  const velOptions: VelocityOptions = { empty: null, gaps, seed: 'empty' };
  const accOptions: Options = { empty: EMPTY_VALUE, gaps: 'propagate' };
  const vel: Float32Array = zarn.avgVel(closes, 14, 3, velOptions);
  const acc: Float32Array = zarn.avgAcc([1, 2, 3], MAX_LENGTH, 3, accOptions);
  const both: { vel: Float32Array; acc: Float32Array } = zarn.avgVelAcc(closes, 14, 3, { seed: 'empty' });
  const stream = new VelocityStream(14, 3, { seed: 'value' });
  const inModule = new AccelerationStream(2, 3, undefined, zarn);
  const next: number = stream.update(vel[0] ?? 0) + inModule.update(acc[0] ?? 0) + stream.preview(1);
  const many: Float32Array = stream.updateMany(closes);
  const saved: Uint8Array = stream.save();
  const again: VelocityStream = VelocityStream.load(saved);
  const elsewhere: AccelerationStream = AccelerationStream.load(inModule.save().buffer, zarn);
  const policy: GapPolicy = again.gaps;
  again.reset();
  again.free();
  elsewhere.dispose();
  inModule[Symbol.dispose]();
  try {
    zarn.avgVel([NaN], 1, 1, { gaps: 'error' });
  } catch (e) {
    const { code, index } = e as Error & ZarnErrorFields;
    show(code, index);
  }
  // @ts-expect-error: the acceleration has no seed
  zarn.avgAcc(closes, 14, 3, { seed: 'empty' });
  // @ts-expect-error: an unknown option
  zarn.avgVel(closes, 14, 3, { gap: 'error' });
  // @ts-expect-error: a string is not a series
  zarn.avgVel('1,2,3', 14, 3);
  // @ts-expect-error: a stream's bytes are not a string
  VelocityStream.load('ZARNSTRM');
  // @ts-expect-error: a base URL is a string or a URL
  await Zarn.load({ baseUrl: 42 });
  show(kernel, next, many.length, both.vel.length, policy, zarn.memoryBytes, stream.length, stream.smooth, stream.seed, stream.empty);
}

void main();
