// The page's settings in the URL's hash: Length, Smooth, the time zone, the
// indicators shown, the log scale, the theme chosen, and the file, column
// and bars in view (dates as ISO 8601 in UTC, or bar numbers), as in
// #length=21&smooth=3&zone=America/New_York&vel=1&acc=0&file=sp500-2000.csv&column=close&from=1999-01-04&to=2000-12-29
const flags = ['vel', 'acc', 'log'];

const isoTime = (ms) => {
  const iso = new Date(ms).toISOString();
  if (iso.endsWith('T00:00:00.000Z')) return iso.slice(0, 10);
  return iso.endsWith('.000Z') ? `${iso.slice(0, 19)}Z` : iso;
};

/** The hash text (without '#') of settings as main.js keeps them. */
export function writeHash(s) {
  const p = new URLSearchParams();
  if (s.length) p.set('length', s.length);
  if (s.smooth) p.set('smooth', s.smooth);
  if (s.zone && s.zone !== 'UTC') p.set('zone', s.zone);
  for (const f of flags) if (s[f] !== undefined) p.set(f, s[f] ? '1' : '0');
  if (s.theme) p.set('theme', s.theme);
  if (s.file) {
    p.set('file', s.file);
    if (s.column) p.set('column', s.column);
    if (s.from !== undefined) {
      p.set('from', s.dated ? isoTime(s.from) : String(s.from));
      p.set('to', s.dated ? isoTime(s.to) : String(s.to));
    }
  }
  return p.toString().replace(/%2F/g, '/');
}

/** The settings a hash holds; what it lacks or holds wrong is left out. */
export function readHash(text) {
  const p = new URLSearchParams(text), s = {};
  const int = (key, max) => {
    const v = p.get(key);
    if (v !== null && /^\d+$/.test(v) && Number(v) >= 1 && Number(v) <= max) s[key] = Number(v);
  };
  int('length', 1073741823);
  int('smooth', 2147483647);
  if (p.get('zone')) s.zone = p.get('zone');
  for (const f of flags) if (p.get(f) === '1' || p.get(f) === '0') s[f] = p.get(f) === '1';
  if (p.get('theme') === 'light' || p.get('theme') === 'dark') s.theme = p.get('theme');
  if (p.get('file')) {
    s.file = p.get('file');
    if (p.get('column')) s.column = p.get('column');
    const time = (v) => (v === null ? NaN : /^\d+$/.test(v) ? Number(v) : Date.parse(/^\d{4}-\d\d-\d\d$/.test(v) ? `${v}T00:00:00Z` : v));
    const from = time(p.get('from')), to = time(p.get('to'));
    if (Number.isFinite(from) && Number.isFinite(to) && to >= from) Object.assign(s, { from, to });
  }
  return s;
}
