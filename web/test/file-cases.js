// What the page shows for a few files beyond what the shared table of
// price-file cases checks (tests/data/csv, run by csv.test.js and
// page.test.js): candles, the status line's counts and notes, and how an
// error reads. prices are the values read (NaN for a gap row), times the
// bars' UTC times; error is what #status says instead.
const NUL = String.fromCharCode(0);

export const fileCases = [
  { why: 'open, high, low, close, volume: close chosen, ISO dates in UTC',
    text: 'Date,Open,High,Low,Close,Volume\n2020-01-02,1,3,0.5,2,100\n2020-01-03,2,4,1.5,3.5,200\n',
    prices: [2, 3.5], times: ['2020-01-02T00:00Z', '2020-01-03T00:00Z'], status: /^2 bars · velocity/ },
  { why: "';' and decimal commas, a gap row counted",
    text: 'date;ticker;close\n2020-01-02;AAA;10,5\n2020-01-03;AAA;\n2020-01-06;AAA;11\n',
    prices: [10.5, NaN, 11], status: /^3 bars · 1 gap row skipped \(the first at line 3\) · velocity/ },
  { why: 'newest first: put in time order',
    text: 'date,close\n2020-01-03,3\n2020-01-02,2\n2020-01-01,1\n',
    prices: [1, 2, 3], times: ['2020-01-01T00:00Z', '2020-01-02T00:00Z', '2020-01-03T00:00Z'], status: /newest-first rows put in time order/ },
  { why: 'one number a line, no header: bar numbers, not years',
    text: '1999\n2001\n2000\n', prices: [1999, 2001, 2000], status: /no dates: bar numbers/ },
  { why: 'a ticker that changes: read as one series, said so',
    text: 'symbol,close\nAAA,10\nBBB,20\n', prices: [10, 20], status: /column "symbol" changes: the file may hold several series, read here as one/ },
  { why: 'day-first dates: the line, the cell and why', text: 'date,close\n12/01/2020,1\n13/01/2020,2\n',
    error: /^case-\d+\.csv, line 3: column 1 \("date"\): "13\/01\/2020" is not read: a day-first date/ },
  { why: 'a binary file', file: 'data.bin', text: `PK\u0001\u0002${NUL}${NUL}\u0014binary`, error: /^data\.bin, line 1: not text/ },
  { why: 'several columns of numbers, none named close', text: 'date,bid,ask\n2020-01-01,1,2\n', error: /several columns hold numbers \("bid", "ask"\).*pick the column/ },
];
