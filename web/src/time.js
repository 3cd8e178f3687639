// The time axis's marks: calendar and session boundaries (years, months,
// days, hours, minutes, seconds) in a named time zone, daylight saving time
// included, and the text each one shows. A mark sits on the first bar at or
// after the boundary it names; which marks are shown is decided by their
// weight (a year before a month before a day ...) and the room they leave.

const pad2 = (n) => String(n).padStart(2, '0');
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

// The levels from the finest up; period(local ms) is the start of the
// period holding that instant at this level, in local wall-clock ms.
const MIN = 60000, HOUR = 3600000, DAY = 86400000;
const floorTo = (step) => (local) => Math.floor(local / step) * step;
export const LEVELS = [
  { name: 'second', period: floorTo(1000), text: (d) => `${pad2(d.getUTCHours())}:${pad2(d.getUTCMinutes())}:${pad2(d.getUTCSeconds())}` },
  { name: '15 seconds', period: floorTo(15000), text: (d) => `${pad2(d.getUTCHours())}:${pad2(d.getUTCMinutes())}:${pad2(d.getUTCSeconds())}` },
  { name: 'minute', period: floorTo(MIN), text: (d) => `${pad2(d.getUTCHours())}:${pad2(d.getUTCMinutes())}` },
  { name: '5 minutes', period: floorTo(5 * MIN), text: (d) => `${pad2(d.getUTCHours())}:${pad2(d.getUTCMinutes())}` },
  { name: '15 minutes', period: floorTo(15 * MIN), text: (d) => `${pad2(d.getUTCHours())}:${pad2(d.getUTCMinutes())}` },
  { name: '30 minutes', period: floorTo(30 * MIN), text: (d) => `${pad2(d.getUTCHours())}:${pad2(d.getUTCMinutes())}` },
  { name: 'hour', period: floorTo(HOUR), text: (d) => `${pad2(d.getUTCHours())}:00` },
  { name: 'day', period: floorTo(DAY), text: (d) => String(d.getUTCDate()) },
  { name: 'month', period: (local) => { const d = new Date(local); return Date.UTC(d.getUTCFullYear(), d.getUTCMonth(), 1); }, text: (d) => MONTHS[d.getUTCMonth()] },
  { name: 'year', period: (local) => Date.UTC(new Date(local).getUTCFullYear(), 0, 1), text: (d) => String(d.getUTCFullYear()) },
];

/** The zones offered: UTC, the browser's own, and exchanges' zones. */
export const ZONES = ['UTC', 'America/New_York', 'America/Chicago', 'Europe/London', 'Europe/Frankfurt',
  'Europe/Zurich', 'Asia/Tokyo', 'Asia/Hong_Kong', 'Asia/Shanghai', 'Asia/Kolkata', 'Australia/Sydney'];

/** A zone Intl knows, or null. */
export function checkZone(zone) {
  try {
    return new Intl.DateTimeFormat('en-US', { timeZone: zone }).resolvedOptions().timeZone;
  } catch {
    return null;
  }
}

/**
 * Wall-clock time in one zone. local(ms) is the instant's wall-clock time
 * as if it were UTC (so the Date getUTC* methods read it); offsets are kept
 * per quarter hour, where every zone's changes fall.
 */
export class Zone {
  constructor(name = 'UTC') {
    this.name = checkZone(name) ?? 'UTC';
    this.utc = this.name === 'UTC';
    this.offsets = new Map();
    this.format = this.utc ? null : new Intl.DateTimeFormat('en-US', {
      timeZone: this.name, hourCycle: 'h23', year: 'numeric', month: 'numeric', day: 'numeric',
      hour: 'numeric', minute: 'numeric', second: 'numeric',
    });
  }

  local(ms) {
    if (this.utc) return ms;
    const slot = Math.floor(ms / 900000);
    let offset = this.offsets.get(slot);
    if (offset === undefined) {
      const at = slot * 900000, p = {};
      for (const { type, value } of this.format.formatToParts(at)) p[type] = Number(value);
      offset = Date.UTC(p.year, p.month - 1, p.day, p.hour, p.minute, p.second) - at;
      this.offsets.set(slot, offset);
    }
    return ms + offset;
  }

  /** "2024-03-12" or "2024-03-12 09:30" (":05" with seconds) in this zone. */
  formatBar(ms, intraday) {
    const d = new Date(this.local(ms));
    const day = `${d.getUTCFullYear()}-${pad2(d.getUTCMonth() + 1)}-${pad2(d.getUTCDate())}`;
    if (!intraday) return day;
    const s = d.getUTCSeconds() ? `:${pad2(d.getUTCSeconds())}` : '';
    return `${day} ${pad2(d.getUTCHours())}:${pad2(d.getUTCMinutes())}${s}`;
  }
}

/** The level of the coarsest boundary between two instants, or -1. */
export function boundary(zone, before, at) {
  const a = zone.local(before), b = zone.local(at);
  for (let k = LEVELS.length - 1; k >= 0; --k) if (LEVELS[k].period(a) !== LEVELS[k].period(b)) return k;
  return -1;
}

/** What a mark of this level on the bar at ms shows: the period it starts. */
export function markText(zone, level, ms) {
  return LEVELS[level].text(new Date(LEVELS[level].period(zone.local(ms))));
}

/**
 * The marks to show for bars from..to-1 of times (ms): [{ bar, level, text }],
 * in bar order, none nearer its neighbours than their labels need.
 * xOf(bar) is the bar's x in px, left..right the room, width(text) a label's
 * width in px. Bar 0 has no boundary before it and gets no mark.
 */
export function timeMarks(times, from, to, { zone, xOf, left, right, width, gap = 12 }) {
  const candidates = [];
  for (let i = Math.max(1, from); i < to; ++i) {
    const level = boundary(zone, times[i - 1], times[i]);
    if (level >= 0) candidates.push({ bar: i, level });
  }
  return place(candidates, (c) => markText(zone, c.level, times[c.bar]), { xOf, left, right, width, gap });
}

/** Marks for a series without dates: bar numbers at round steps. */
export function barMarks(from, to, { xOf, left, right, width, gap = 12, format = String }) {
  const perBar = Math.abs(xOf(1) - xOf(0)) || 1;
  const room = width(format(Math.max(1, to))) + gap;
  let step = 1;
  for (let power = 1; step * perBar < room; power *= 10) {
    step = [1, 2, 5, 10].map((m) => m * power).find((s) => s * perBar >= room) ?? 10 * power;
  }
  const candidates = [];
  for (let i = Math.ceil(Math.max(0, from) / step) * step; i < to; i += step) candidates.push({ bar: i, level: 0 });
  return place(candidates, (c) => format(c.bar), { xOf, left, right, width, gap });
}

// Coarse levels first: a candidate is kept where its label fits inside the
// room and clears the labels kept before it. Once a level has a mark that
// found no room, finer levels add none (no day numbers between months
// that are shown only in part).
function place(candidates, textOf, { xOf, left, right, width, gap }) {
  const order = candidates.map((c, k) => k).sort((p, q) => candidates[q].level - candidates[p].level || p - q);
  const kept = []; // sorted by x: { x, half, mark }
  let level = Infinity, crowded = false;
  for (const k of order) {
    const c = candidates[k];
    if (c.level !== level) {
      if (crowded) break;
      level = c.level;
    }
    const x = xOf(c.bar), text = textOf(c), half = width(text) / 2;
    if (x - half < left || x + half > right) continue;
    let lo = 0, hi = kept.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (kept[mid].x < x) lo = mid + 1; else hi = mid;
    }
    const before = kept[lo - 1], after = kept[lo];
    if ((before && x - before.x < before.half + half + gap) || (after && after.x - x < after.half + half + gap)) {
      crowded = true;
      continue;
    }
    kept.splice(lo, 0, { x, half, mark: { bar: c.bar, level: c.level, text } });
  }
  return kept.map((k) => k.mark);
}
