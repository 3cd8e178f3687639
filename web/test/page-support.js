// What the page's browser tests share: the built page served and opened in
// Chromium, a file given through #file, the labels the chart's canvases
// drew (every fillText recorded, a canvas's record cleared with it), price
// files made for the tests, and the time-axis rule checked with Intl on its
// own, apart from the page's code.
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import { openPage } from './browser.js';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');
export const site = path.resolve(process.env.ZARN_WEB_OUT ?? path.join(root, 'build/web'));

// Runs in the page before its scripts: the texts each canvas draws, in CSS
// pixels of the page.
function recordText() {
  const records = new WeakMap();
  window.drawnText = new Set();
  const proto = CanvasRenderingContext2D.prototype;
  const fillText = proto.fillText, clearRect = proto.clearRect;
  proto.fillText = function (text, x, y, ...rest) {
    const m = this.getTransform(), canvas = this.canvas;
    let list = records.get(canvas);
    if (!list) {
      list = [];
      records.set(canvas, list);
      window.drawnText.add(canvas);
    }
    // Where the text's middle is, whatever its alignment.
    const w = this.measureText(String(text)).width, align = this.textAlign;
    const mid = align === 'left' || align === 'start' ? x + w / 2 : align === 'right' || align === 'end' ? x - w / 2 : x;
    list.push({ text: String(text), x: m.a * mid + m.c * y + m.e, y: m.b * mid + m.d * y + m.f });
    return fillText.call(this, text, x, y, ...rest);
  };
  proto.clearRect = function (x, y, w, h) {
    const m = this.getTransform();
    if (m.a * x + m.e <= 0 && m.d * y + m.f <= 0 && m.a * w >= this.canvas.width && m.d * h >= this.canvas.height) records.get(this.canvas)?.splice(0);
    return clearRect.call(this, x, y, w, h);
  };
  // The labels drawn inside an element: { text, x, y } relative to it, x at
  // the text's middle.
  window.labelsIn = (element) => {
    const box = element.getBoundingClientRect(), out = [];
    for (const canvas of window.drawnText) {
      if (!element.contains(canvas)) continue;
      const r = canvas.getBoundingClientRect(), sx = r.width / canvas.width, sy = r.height / canvas.height;
      for (const t of records.get(canvas) ?? []) out.push({ text: t.text, x: r.left - box.left + t.x * sx, y: r.top - box.top + t.y * sy });
    }
    return out;
  };
}

export async function open(browser, origin, t, options = {}, hash = '') {
  const opened = await openPage(browser, origin, { viewport: { width: 1280, height: 860 }, ...options });
  t.after(() => opened.context.close());
  await opened.page.addInitScript(recordText);
  await opened.page.goto(`${origin}/${hash}`);
  await opened.page.waitForFunction(() => window.zarnPage?.ready === true);
  await settled(opened.page);
  return opened;
}

// Two frames with nothing left to draw.
export const settled = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 30)))));

// Until the view stops moving (a fling after a drag or a pinch goes on
// for a while).
export async function still(page) {
  let last = '';
  for (let k = 0; k < 50; ++k) {
    await settled(page);
    const now = JSON.stringify(await page.evaluate(() => [window.zarnPage.view(), window.zarnPage.marks()]));
    if (now === last) return;
    last = now;
  }
}

// Gives the page a file through #file; resolves when it has been handled.
export async function pick(page, scratch, name, content) {
  const file = path.join(scratch, name);
  writeFileSync(file, content);
  const before = await page.evaluate(() => [window.zarnPage.updates, document.querySelector('#status').textContent]);
  await page.setInputFiles('#file', file);
  await page.waitForFunction(([updates, status]) => window.zarnPage.updates > updates
    || document.querySelector('#status').textContent !== status, before, { timeout: 20000 })
    .catch(() => assert.fail(`${name}: the page did not take the file (status: ${before[1]})`));
  await settled(page);
  return page.evaluate(() => ({
    status: document.querySelector('#status').textContent,
    error: document.querySelector('#status').classList.contains('error'),
    results: window.zarnPage.results(),
    failure: window.zarnPage.error(),
  }));
}

// The time axis as drawn: its labels, and the marks the page says it gave.
export async function timeAxis(page) {
  await still(page);
  return page.evaluate(() => {
    const axis = window.zarnPage.element('x-axis');
    return { labels: window.labelsIn(axis), marks: window.zarnPage.marks(), view: window.zarnPage.view() };
  });
}

// Bars of a price file: times in ms, OHLCV text rows.
export function priceFile(times, { seed = 7, start = 100 } = {}) {
  let s = seed, price = start;
  const rnd = () => ((s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 2 ** 32);
  const lines = ['time,open,high,low,close,volume'];
  for (const t of times) {
    const open = price;
    price = Math.max(1, price + (rnd() - 0.5) * 2);
    const hi = Math.max(open, price) + rnd(), lo = Math.max(0.5, Math.min(open, price) - rnd());
    const when = new Date(t).toISOString().slice(0, 19).replace('T', ' ');
    lines.push(`${when},${open.toFixed(2)},${hi.toFixed(2)},${lo.toFixed(2)},${price.toFixed(2)},${Math.floor(rnd() * 1e5)}`);
  }
  return `${lines.join('\n')}\n`;
}

// One-minute bars of a New York session (09:30 to 16:00 local) on weekdays
// from a UTC day on, as UTC ms: the hours move at daylight saving time.
export function sessionMinutes(firstDay, days) {
  const out = [];
  const zone = new Intl.DateTimeFormat('en-US', { timeZone: 'America/New_York', timeZoneName: 'longOffset' });
  for (let d = 0, day = Date.parse(firstDay); d < days; day += 864e5) {
    const weekday = new Date(day).getUTCDay();
    if (weekday === 0 || weekday === 6) continue;
    const offset = zone.formatToParts(day + 15 * 3600e3).find((p) => p.type === 'timeZoneName').value; // GMT-05:00
    const [, sign, h, m] = /GMT([+-])(\d\d):(\d\d)/.exec(offset);
    const shift = (sign === '-' ? 1 : -1) * (Number(h) * 60 + Number(m)) * 60000;
    for (let minute = 9 * 60 + 30; minute < 16 * 60; ++minute) out.push(day + minute * 60000 + shift);
    ++d;
  }
  return out;
}

// Weekdays from a UTC day, as UTC midnight ms.
export function weekdays(firstDay, count) {
  const out = [];
  for (let day = Date.parse(firstDay); out.length < count; day += 864e5) {
    const w = new Date(day).getUTCDay();
    if (w !== 0 && w !== 6) out.push(day);
  }
  return out;
}

// The wall-clock fields of an instant in a zone, by Intl alone.
const formats = new Map();
export function wallClock(ms, zone) {
  if (!formats.has(zone)) {
    formats.set(zone, new Intl.DateTimeFormat('en-US', { timeZone: zone, hourCycle: 'h23', year: 'numeric', month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit', second: '2-digit' }));
  }
  const p = Object.fromEntries(formats.get(zone).formatToParts(ms).map((x) => [x.type, x.value]));
  return { year: Number(p.year), month: p.month, day: Number(p.day), hour: Number(p.hour), minute: Number(p.minute), second: Number(p.second) };
}

/**
 * Checks one label against the bar it sits on and the bar before it: the
 * boundary it names (a year, a month, a day, a time of day) lies after the
 * bar before and at or before its own bar, in the zone. Returns the
 * boundary's name, for the test of duplicates, or throws.
 */
export function checkLabel(text, time, before, zone, why) {
  const at = wallClock(time, zone), prev = wallClock(before, zone);
  const fail = (what) => assert.fail(`${why}: "${text}" on the bar at ${new Date(time).toISOString()} (before it ${new Date(before).toISOString()}), ${zone}: ${what}`);
  const dayKey = (w) => `${w.year}-${w.month}-${w.day}`;
  if (/^\d{4}$/.test(text)) {
    if (at.year !== Number(text) || prev.year >= at.year) fail('not the first bar of that year');
    return text;
  }
  if (/^[A-Z][a-z]{2}$/.test(text)) {
    if (at.month !== text || (prev.month === at.month && prev.year === at.year)) fail('not the first bar of that month');
    return `${at.year}-${text}`;
  }
  if (/^\d{1,2}$/.test(text)) {
    if (at.day !== Number(text) || dayKey(prev) === dayKey(at)) fail('not the first bar of that day');
    return dayKey(at);
  }
  const m = /^(\d\d):(\d\d)(?::(\d\d))?$/.exec(text);
  if (!m) fail('not a year, month, day or time of day');
  const named = Number(m[1]) * 3600 + Number(m[2]) * 60 + Number(m[3] ?? 0);
  const secondsOf = (w) => w.hour * 3600 + w.minute * 60 + w.second;
  // A time of day on the bar's own day: the bar at or after it, the one
  // before it earlier that day (the first bar of a day names its day).
  if (dayKey(prev) !== dayKey(at)) fail('the first bar of a day, labelled with a time');
  if (secondsOf(at) < named) fail('the bar is before the time it names');
  if (secondsOf(prev) >= named) fail('the bar before it is already past that time');
  return `${dayKey(at)} ${text}`;
}
