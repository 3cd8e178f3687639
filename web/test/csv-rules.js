// The shared table of price-file cases (tests/data/csv/cases.csv, the rules
// in docs/csv-rules.md) as the page's reader takes it: each row's input
// bytes, the reader's options, and what it must give.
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

// The reader's options for the table's option text (every option of the table).
function readerOptions(text) {
  const words = text.split(' ').filter(Boolean), options = {};
  for (let k = 0; k < words.length; ++k) {
    const w = words[k];
    if (w === '--header') options.header = true;
    else if (w === '--no-header') options.header = false;
    else if (w === '--decimal-comma') options.decimal = ',';
    else if (w === '--decimal-point') options.decimal = '.';
    else if (w === '--day-first') options.dayFirst = true;
    else if (w === '--date-format') options.dateFormat = words[++k];
    else if (w === '--column') options.column = words[++k];
    else if (w === '--date') options.date = words[++k];
    else if (w === '--group-by') options.groupBy = words[++k];
    else if (w === '--max-line') options.maxLine = Number(words[++k]);
    else throw new Error(`cases.csv: an option the page's reader does not take: ${w}`);
  }
  return options;
}

// { time, price, group } of an expected series: times in ms (or bar
// numbers), prices as binary32, the group's value ('' without --group-by).
function series(file) {
  const [header, ...rows] = readFileSync(path.join(csvDir, 'expected', file), 'utf8').trim().split('\n');
  if (header !== 'time,price' && header !== 'group,time,price') throw new Error(`${file}: header ${header}`);
  const grouped = header.startsWith('group');
  const price = (t) => (t === 'gap' ? NaN : t === 'inf' ? Infinity : t === '-inf' ? -Infinity : Math.fround(Number(t)));
  return rows.map((r) => {
    const cells = r.split(',');
    const [g, t, p] = grouped ? cells : ['', ...cells];
    return { time: /^\d+$/.test(t) ? Number(t) : Date.parse(t), price: price(p), group: g };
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
    series: row.expected ? series(row.expected) : null,
  };
});

const f32 = new Float32Array(1), u32 = new Uint32Array(f32.buffer);
export const bits = (v) => ((f32[0] = v), Number.isNaN(v) ? 0x7fc00000 : u32[0]);
