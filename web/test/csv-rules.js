// The shared table of price-file cases (tests/data/csv/cases.csv, the rules
// in tests/data/csv/README.md) as the page's reader takes it: each row's
// input bytes, the reader's options, and what it must give.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const csvDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../tests/data/csv');

// Fields of one line of the table (quoted fields with "" for a quote).
function fields(line) {
  const out = [];
  for (let i = 0; i <= line.length;) {
    let f = '';
    if (line[i] === '"') {
      for (++i; i < line.length; ++i) {
        if (line[i] === '"' && line[i + 1] === '"') { f += '"'; ++i; } else if (line[i] === '"') { ++i; break; } else f += line[i];
      }
    } else {
      const end = line.indexOf(',', i);
      f = line.slice(i, end < 0 ? line.length : end);
      i = end < 0 ? line.length : end;
    }
    out.push(f);
    ++i;
  }
  return out;
}

// The reader's options for the table's option text; null for one the page has no choice for.
function readerOptions(text) {
  const words = text.split(' ').filter(Boolean), options = {};
  for (let k = 0; k < words.length; ++k) {
    const w = words[k];
    if (w === '--header') options.header = true;
    else if (w === '--no-header') options.header = false;
    else if (w === '--decimal-comma') options.decimalComma = true;
    else if (w === '--column') options.column = words[++k];
    else if (w === '--date') options.date = words[++k];
    else return null;
  }
  return options;
}

// { time, price } of an expected series: times in ms (or bar numbers), prices as binary32.
function series(file) {
  const [header, ...rows] = readFileSync(path.join(csvDir, 'expected', file), 'utf8').trim().split('\n');
  if (header !== 'time,price') throw new Error(`${file}: header ${header}`);
  const price = (t) => (t === 'gap' ? NaN : t === 'inf' ? Infinity : t === '-inf' ? -Infinity : Math.fround(Number(t)));
  return rows.map((r) => {
    const [t, p] = r.split(',');
    return { time: /^\d+$/.test(t) ? Number(t) : Date.parse(t), price: price(p) };
  });
}

const [head, ...lines] = readFileSync(path.join(csvDir, 'cases.csv'), 'utf8').trim().split('\n');
const names = fields(head);
export const rules = lines.map((line) => {
  const row = Object.fromEntries(fields(line).map((f, i) => [names[i], f]));
  return {
    ...row,
    options: readerOptions(row.options),
    bytes: readFileSync(path.join(csvDir, 'inputs', row.input)),
    series: row.expected && readerOptions(row.options) ? series(row.expected) : null,
  };
});

const f32 = new Float32Array(1), u32 = new Uint32Array(f32.buffer);
export const bits = (v) => ((f32[0] = v), Number.isNaN(v) ? 0x7fc00000 : u32[0]);
