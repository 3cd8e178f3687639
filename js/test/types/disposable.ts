// With esnext's disposables: a stream is Disposable, `using` frees it.
import { VelocityStream } from 'zarn';

export function last(values: number[]): number {
  using stream = new VelocityStream(3, 2);
  const disposable: Disposable = stream;
  void disposable;
  let value = NaN;
  for (const v of values) value = stream.update(v);
  return value;
}
