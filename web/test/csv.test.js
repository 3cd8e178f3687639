// The page's file reader in Node: the shared table of price-file cases
// (every row but those with an option the page does not offer), then the
// page's own table of files, which the browser test also uses.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readPrices } from '../src/csv.js';
import { fileCases } from './file-cases.js';
import { rules, bits } from './csv-rules.js';

test('the shared table of price-file cases', () => {
  for (const row of rules) {
    const what = `${row.input} ${row.options ? JSON.stringify(row.options) : row.options}: ${row.rule}`;
    if (row.options === null) continue; // --group-by: the page reads one series
    if (row.error) {
      assert.throws(() => readPrices(row.bytes, row.options), (e) => {
        assert.equal(e.name, 'FileError', `${what}: ${e.stack}`);
        assert.equal(e.kind, row.error, `${what}: ${e.message}`);
        if (row.line) assert.equal(e.line, Number(row.line), `${what}: ${e.message}`);
        return true;
      }, what);
      continue;
    }
    const r = readPrices(row.bytes, row.options);
    assert.equal(r.column + 1, Number(row.column), `${what}: column`);
    assert.equal(r.reversed, row.order === 'reversed', `${what}: order`);
    assert.equal(r.warning?.kind ?? '', row.warning, `${what}: warning`);
    const got = Array.from(r.values, (v, i) => ({ time: r.times ? r.times[i] : i, price: bits(v) }));
    assert.deepEqual(got, row.series.map((s) => ({ time: s.time, price: bits(s.price) })), `${what}: series`);
  }
});

test('the page\'s table of files', () => {
  for (const c of fileCases) {
    if (c.error) {
      // The page prefixes the file name; the reader's message is the rest.
      const message = new RegExp(c.error.source.replace(/^\^[^,]*, /, ''));
      assert.throws(() => readPrices(c.text), (e) => e.name === 'FileError' && message.test(e.message), c.why);
      continue;
    }
    const r = readPrices(c.text);
    assert.deepEqual(Array.from(r.values), c.prices.map(Math.fround), c.why);
    if (c.times) assert.deepEqual(Array.from(r.times), c.times.map((d) => Date.parse(d)), `${c.why}: times`);
  }
});
