// The page's file reader in Node, over the table the browser test also uses.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readPrices } from '../src/csv.js';
import { fileCases } from './file-cases.js';

test('the reader over the page\'s table of files', () => {
  for (const c of fileCases) {
    if (c.error) {
      // The page prefixes the file name; the reader's message is the rest.
      const message = new RegExp(c.error.source.replace(/^data\\\.bin: /, ''));
      assert.throws(() => readPrices(c.text), (e) => e.name === 'FileError' && message.test(e.message), c.why);
      continue;
    }
    const r = readPrices(c.text);
    assert.deepEqual(Array.from(r.values), c.prices.map(Math.fround), c.why);
    if (c.times) assert.deepEqual(Array.from(r.times), c.times.map((d) => Date.parse(d)), `${c.why}: times`);
  }
});
