// Price files and what the page makes of them: its reader in Node
// (csv.test.js) and the page in Chromium (page.test.js) go through the same
// table. prices are the values read (NaN for a gap row), times the bars' UTC
// times; error is what #status says instead.
const NUL = String.fromCharCode(0);

export const fileCases = [
  { why: 'open, high, low, close, volume: close chosen, ISO dates in UTC',
    text: 'Date,Open,High,Low,Close,Volume\n2020-01-02,1,3,0.5,2,100\n2020-01-03,2,4,1.5,3.5,200\n',
    prices: [2, 3.5], times: ['2020-01-02T00:00Z', '2020-01-03T00:00Z'], status: /^2 bars · velocity/ },
  { why: "';' and decimal commas, a gap row counted",
    text: 'date;ticker;close\n2020-01-02;AAA;10,5\n2020-01-03;AAA;\n2020-01-06;AAA;11\n',
    prices: [10.5, NaN, 11], status: /3 bars · 1 gap row skipped \(the first at line 3\)/ },
  { why: 'tabs, quoted fields holding the delimiter, CR LF, a byte order mark and comment lines',
    text: '\uFEFF# exported prices\r\n\r\nwhen\tnote\tclose\r\n2021-03-01\t"a\tb"\t"1.25"\r\n2021-03-02\t"say ""hi"""\t-2\r\n',
    prices: [1.25, -2], times: ['2021-03-01T00:00Z', '2021-03-02T00:00Z'] },
  { why: 'newest first: put in time order',
    text: 'date,close\n2020-01-03,3\n2020-01-02,2\n2020-01-01,1\n',
    prices: [1, 2, 3], times: ['2020-01-01T00:00Z', '2020-01-02T00:00Z', '2020-01-03T00:00Z'], status: /newest-first rows put in time order/ },
  { why: 'one number a line, no header: bar numbers, not years',
    text: '1999\n2001\n2000\n', prices: [1999, 2001, 2000], status: /no dates: bar numbers/ },
  { why: 'MM/DD/YYYY with times, read in UTC',
    text: 'Date,Time,Close\n01/02/2020,09:30,1\n01/02/2020,16:00,2\n1/3/2020,09:30,3\n',
    prices: [1, 2, 3], times: ['2020-01-02T09:30Z', '2020-01-02T16:00Z', '2020-01-03T09:30Z'] },
  { why: 'DD.MM.YYYY',
    text: 'Datum;Schluss\n30.12.2019;100,5\n02.01.2020;101\n', prices: [100.5, 101], times: ['2019-12-30T00:00Z', '2020-01-02T00:00Z'] },
  { why: 'ISO times with a zone offset',
    text: 'timestamp,close\n2020-01-02T10:00:00+02:00,1\n2020-01-02T09:00:00Z,2\n', prices: [1, 2], times: ['2020-01-02T08:00Z', '2020-01-02T09:00Z'] },
  { why: 'DD/MM/YYYY cannot be told from MM/DD/YYYY: refused', text: 'date,close\n12/01/2020,1\n13/01/2020,2\n', error: /line 3: .*"13\/01\/2020" .*not read/ },
  { why: 'two-digit years: refused', text: 'date,close\n01/02/20,1\n', error: /line 2: .*"01\/02\/20" is not read/ },
  { why: 'rows out of time order: refused', text: 'date,close\n2020-01-01,1\n2020-01-03,2\n2020-01-02,3\n', error: /line 4: .*not in time order/ },
  { why: 'a repeated time: refused', text: 'date,close\n2020-01-01,1\n2020-01-01,2\n', error: /line 3: the same time as line 2/ },
  { why: 'quoted numbers with thousands separators: refused', text: 'date,close\n2020-01-01,"1,234.50"\n', error: /line 2: column 2 \("close"\): "1,234.50" is not a number \(thousands separators are not read\)/ },
  { why: 'a binary file', file: 'data.bin', text: `PK\u0003\u0004${NUL}${NUL}\u0014binary`, error: /data\.bin: not a text file/ },
  { why: 'a row with a field too many', text: 'date,close\n2020-01-01,1\n2020-01-02,2,3\n', error: /line 3: 3 fields where the header has 2/ },
  { why: 'a cell that is not a number', text: 'close\n1\nabc\n', error: /line 3: column 1 \("close"\): "abc" is not a number/ },
  { why: 'several columns of numbers, none named close', text: 'date,bid,ask\n2020-01-01,1,2\n', error: /several columns hold numbers \("bid", "ask"\).*pick the column/ },
  { why: 'an empty file', text: '', error: /the file is empty/ },
];
