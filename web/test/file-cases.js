// What the page shows for a few files beyond what the shared table of
// price-file cases checks (tests/data/csv, run by csv.test.js and
// page.test.js): candles, the status line's counts and notes, and how an
// error reads. prices are the values read (NaN for a gap row), times the
// bars' UTC times; error is what #status says instead; options are the
// controls' choices (decimal, dayFirst) set before the file is picked.
const NUL = String.fromCharCode(0);

export const fileCases = [
  { why: 'open, high, low, close, volume: close chosen, ISO dates in UTC',
    text: 'Date,Open,High,Low,Close,Volume\n2020-01-02,1,3,0.5,2,100\n2020-01-03,2,4,1.5,3.5,200\n',
    prices: [2, 3.5], times: ['2020-01-02T00:00Z', '2020-01-03T00:00Z'], status: /^2 bars · Length 14 needs more than 14 bars; the file has 2 bars$/ },
  { why: "';' and decimal commas, a gap row counted",
    text: 'date;ticker;close\n2020-01-02;AAA;10,5\n2020-01-03;AAA;\n2020-01-06;AAA;11\n',
    prices: [10.5, NaN, 11], status: /^3 bars · 1 gap row skipped \(the first at line 3\) · Length 14 needs more than 14 bars; the file has 2 bars with a price$/ },
  { why: 'newest first: put in time order',
    text: 'date,close\n2020-01-03,3\n2020-01-02,2\n2020-01-01,1\n',
    prices: [1, 2, 3], times: ['2020-01-01T00:00Z', '2020-01-02T00:00Z', '2020-01-03T00:00Z'], status: /newest-first rows put in time order/ },
  { why: 'one number a line, no header: bar numbers, not years',
    text: '1999\n2001\n2000\n', prices: [1999, 2001, 2000], status: /no dates: bar numbers/ },
  { why: 'a ticker that changes: read as one series, said so',
    text: 'symbol,close\nAAA,10\nBBB,20\n', prices: [10, 20], status: /column 1 \("symbol"\) changes at line 3 \("AAA" to "BBB"\): the rows are read as one series; give the zarn tool's --group-by symbol/ },
  { why: 'day-first dates: the line, the cell and why', text: 'date,close\n12/01/2020,1\n13/01/2020,2\n',
    error: /^case-\d+\.csv, line 3: column 1 \("date"\): "13\/01\/2020" reads day first \(DD\/MM\/YYYY\).*give “Date form: day first”/ },
  { why: 'the same with Date form: day first', text: 'date,close\n12/01/2020,1\n13/01/2020,2\n', options: { dayFirst: true },
    prices: [1, 2], times: ['2020-01-12T00:00Z', '2020-01-13T00:00Z'], status: /^2 bars · Length 14/ },
  { why: 'a price that reads both ways and none that tells: refused, with both choices named',
    text: 'date;close\n2024-01-02;150\n2024-01-03;151,401\n',
    error: /^case-\d+\.csv, line 3: column 2 \("close"\): "151,401" could be 151\.401 or 151401 .*give “Decimal: comma” or “Decimal: point”/ },
  { why: 'the same with Decimal: comma', text: 'date;close\n2024-01-02;150\n2024-01-03;151,401\n', options: { decimal: ',' },
    prices: [150, 151.401], status: /^2 bars/ },
  { why: 'Unix seconds in a column named time: said in the status line', text: 'time,close\n1704153600,10\n1704240000,11\n',
    prices: [10, 11], times: ['2024-01-02T00:00Z', '2024-01-03T00:00Z'], status: /read as Unix seconds \(UTC\)/ },
  { why: 'a binary file', file: 'data.bin', text: `PK\u0001\u0002${NUL}${NUL}\u0014binary`, error: /^data\.bin, line 1: not text/ },
  { why: 'several columns of numbers, none named close', text: 'date,bid,ask\n2020-01-01,1,2\n', error: /several columns hold numbers \("bid", "ask"\).*give “Column”/ },
];
