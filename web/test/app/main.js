// A small app as a web developer writes it: the package from its tarball,
// bundled as it is, computing both indicators over the S&P 500 closes.
import { Zarn } from 'zarn';

const response = await fetch('./sp500-2000.csv');
const [header, ...rows] = (await response.text()).trim().split(/\r?\n/);
const close = header.split(',').indexOf('close');
const closes = Float64Array.from(rows, (row) => Number(row.split(',')[close]));

const zarn = await Zarn.load();
const options = { empty: null, gaps: 'propagate' };
window.appResult = {
  kernel: zarn.kernel,
  vel: Array.from(zarn.avgVel(closes, 14, 3, options)),
  acc: Array.from(zarn.avgAcc(closes, 14, 3, options)),
};
document.body.textContent = `${closes.length} bars, ${zarn.kernel}`;
