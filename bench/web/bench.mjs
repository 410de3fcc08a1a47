// Figures for the browser build's pages beside the cube written by hand in
// WebGL (bench/colorcube-floor.html, the floor), in the engine that
// ZENTIL_BROWSER names (chromium by default), each page served by
// web/serve.mjs as scripts/web serves it: the bytes of a first load, page
// load to first frame, cold and warm, on the machine and (Chromium) on a slow
// link, a key to its frame, and Lighthouse's scores (Chromium).
//
//   node bench/web/bench.mjs BUILD_WEB_DIR [LOADS] [KEYS] [LIGHTHOUSE_RUNS]
//
// It prints; it does not judge. The targets are printed beside the figures.
import { execFile } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { gzipSync } from 'node:zlib';
import { PredefinedNetworkConditions } from 'puppeteer-core';
import { Viewer, defaultEngine, findChromium } from '../../harness/web/browser.mjs';
import { serve } from '../../web/serve.mjs';

const [dir, loadsArg = '10', keysArg = '60', lighthouseArg = '3'] = process.argv.slice(2);
if (!dir) {
  console.error('usage: node bench/web/bench.mjs BUILD_WEB_DIR [LOADS] [KEYS] [LIGHTHOUSE_RUNS]');
  process.exit(2);
}
const loads = Number(loadsArg);
const keys = Number(keysArg);
const lighthouseRuns = Number(lighthouseArg);
const engine = defaultEngine();
const benchDir = fileURLToPath(new URL('../../bench/', import.meta.url));

// What each page fetches (a program's page holds its script, the program
// and its shipped shaders, and fetches the served shader files beside
// them); keys: whether its keys draw a frame each (the lit cube turns by
// itself, so a key's frame cannot be told from the next one).
const pages = [
  { label: 'colorcube.html', dir, page: 'colorcube.html', keys: true,
    files: ['colorcube.html', 'vshader42.glsl', 'fshader42.glsl'] },
  { label: 'lit-cube.html', dir, page: 'lit-cube.html', keys: false,
    files: ['lit-cube.html', 'lit-cube-vertex.glsl', 'lit-cube-fragment.glsl'] },
  { label: 'by hand (floor)', dir: benchDir, page: 'colorcube-floor.html', keys: true,
    files: ['colorcube-floor.html'] },
];

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => {
  const s = sorted(xs);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const p90 = (xs) => sorted(xs)[Math.min(xs.length - 1, Math.ceil(0.9 * xs.length) - 1)];
const ms = (xs) => (xs.length ? `${median(xs).toFixed(1)} (max ${Math.max(...xs).toFixed(1)})` : '-');

// One row of figures, a column per page.
const rows = [];
const row = (what, cells, target = '') => rows.push([what, ...cells, target]);
function printTable() {
  const header = ['', ...pages.map((p) => p.label), 'target'];
  const table = [header, ...rows];
  const widths = header.map((_, i) => Math.max(...table.map((r) => String(r[i]).length)));
  for (const r of table) console.log(r.map((c, i) => String(c).padEnd(widths[i])).join('  ').trimEnd());
}

// The files' own sizes, raw and at gzip -9, whatever the server sends.
async function fileSizes(page) {
  let raw = 0;
  let gz = 0;
  for (const f of page.files) {
    const bytes = await readFile(join(page.dir, f));
    raw += bytes.length;
    gz += gzipSync(bytes, { level: 9 }).length;
  }
  return { raw, gz };
}

// The first frame of a load, in ms after navigation start and after the
// load event, and the bytes that came over the wire for it (bodies as sent,
// compressed where the server compressed them).
async function firstFrame(viewer) {
  if (!(await viewer.waitDraws(1, 60000))) throw new Error(await viewer.statusText());
  const { drawTimes, shownTimes } = await viewer.probe();
  const { loadEnd, bytes } = await viewer.page.evaluate(() => {
    const navigation = performance.getEntriesByType('navigation')[0];
    const resources = performance.getEntriesByType('resource');
    return {
      loadEnd: navigation.loadEventEnd,
      bytes: [navigation, ...resources].reduce((sum, e) => sum + e.encodedBodySize, 0),
    };
  });
  const shown = shownTimes[0] ?? drawTimes[0];
  return { sinceStart: shown, sinceLoad: shown - loadEnd, bytes };
}

// Each cold load in a fresh browser, so that nothing comes from a cache; the
// warm one reloads the same page, whose files the browser then revalidates.
// On a slow link (Chromium only), puppeteer's Fast 3G preset.
async function loadFigures(page, slow) {
  const cold = [];
  const warm = [];
  for (let i = 0; i < loads; i++) {
    const viewer = await Viewer.start({ pageDir: page.dir, page: page.page });
    try {
      if (slow) {
        await viewer.page.emulateNetworkConditions(PredefinedNetworkConditions['Fast 3G']);
        const client = await viewer.page.createCDPSession();
        await client.send('Network.clearBrowserCache');
        await viewer.page.reload({ waitUntil: 'load' });
      }
      cold.push(await firstFrame(viewer));
      await viewer.page.reload({ waitUntil: 'load' });
      warm.push(await firstFrame(viewer));
    } finally {
      await viewer.stop();
    }
  }
  return { cold, warm };
}

// Keys one at a time, each after the previous frame has shown: ms from each
// key to its frame shown.
async function keyFigures(page) {
  const viewer = await Viewer.start({ pageDir: page.dir, page: page.page });
  try {
    await viewer.waitDraws(1, 10000);
    const cycle = 'opOPzZ'.split('').map((c) => c.charCodeAt(0));
    for (let i = 0; i < keys; i++) {
      const before = await viewer.draws();
      await viewer.sendKey(cycle[i % cycle.length]);
      if (!(await viewer.waitDraws(before + 1, 5000))) throw new Error('a key drew no frame');
    }
    const { keyTimes, drawKeys, shownTimes } = await viewer.probe();
    // A key's frame is the first drawn after it went down, in the order the
    // page saw them. Draws are not counted off against keys: a page may draw
    // frames that answer no key in the cycle (the floor redraws on Shift's
    // own keydown, which comes a frame before the letter's where keys arrive
    // slowly, as in Firefox), and each such frame would pair every later key
    // with an earlier frame. Nor are the times compared to find it: Firefox
    // gives both in whole milliseconds, so a frame drawn within the
    // millisecond of its key carries the key's own time.
    return keyTimes.map((t, i) => {
      const drawn = drawKeys.findIndex((seen) => seen > i);
      if (drawn < 0 || shownTimes[drawn] === undefined) throw new Error('a key drew no frame');
      return shownTimes[drawn] - t;
    });
  } finally {
    await viewer.stop();
  }
}

// Lighthouse's mobile audit (its defaults: a phone on slow 4G, 4x CPU
// slowdown) of the page as served, in Debian's Chromium: the median of each
// category's score over the runs.
async function lighthouseScores(page) {
  const server = await serve({ root: page.dir });
  const bin = fileURLToPath(new URL('../../node_modules/.bin/lighthouse', import.meta.url));
  const flags = ['--headless=new', '--enable-unsafe-swiftshader'];
  if (process.getuid?.() === 0) flags.push('--no-sandbox');
  const scores = {};
  try {
    for (let i = 0; i < lighthouseRuns; i++) {
      const { stdout } = await promisify(execFile)(bin, [server.url + page.page, `--chrome-path=${await findChromium()}`,
        `--chrome-flags=${flags.join(' ')}`, '--output=json', '--output-path=stdout', '--quiet'],
      { maxBuffer: 64 * 1024 * 1024 });
      const report = JSON.parse(stdout);
      for (const [name, category] of Object.entries(report.categories)) (scores[name] ??= []).push(category.score);
      for (const audit of ['largest-contentful-paint', 'total-blocking-time']) {
        (scores[audit] ??= []).push(report.audits[audit].numericValue);
      }
    }
  } finally {
    await server.close();
  }
  return Object.fromEntries(Object.entries(scores).map(([name, xs]) => [name, median(xs)]));
}

console.log(`engine: ${engine}; ${loads} loads, ${keys} keys, medians (max)`);
const sizes = await Promise.all(pages.map(fileSizes));
row('raw bytes of the files', sizes.map((s) => s.raw));
row('gzip -9 bytes of the files', sizes.map((s) => s.gz));
const local = [];
for (const page of pages) local.push(await loadFigures(page, false));
row('bytes over the wire, first load (as served)', local.map((f) => median(f.cold.map((x) => x.bytes))), '<= 70 KB');
for (const kind of ['cold', 'warm']) {
  row(`first frame shown after navigation start, ${kind}, ms`, local.map((f) => ms(f[kind].map((x) => x.sinceStart))));
  row(`first frame shown after the load event, ${kind}, ms`, local.map((f) => ms(f[kind].map((x) => x.sinceLoad))),
    '<= 80, every time');
}
if (engine === 'chromium') {
  const slow = [];
  for (const page of pages) slow.push(await loadFigures(page, true));
  for (const kind of ['cold', 'warm']) {
    row(`Fast 3G: first frame shown after navigation start, ${kind}, ms`,
      slow.map((f) => ms(f[kind].map((x) => x.sinceStart))), kind === 'cold' ? '<= 2500' : '');
  }
}
const keyed = [];
for (const page of pages) keyed.push(page.keys ? await keyFigures(page) : null);
row('key to its frame shown, ms', keyed.map((xs) => (xs ? `${median(xs).toFixed(1)} (p90 ${p90(xs).toFixed(1)})` : '-')),
  'one frame behind the floor at most');
if (engine === 'chromium' && lighthouseRuns > 0) {
  const audits = [];
  for (const page of pages) audits.push(await lighthouseScores(page));
  for (const [name, target] of [['performance', '>= 0.98'], ['accessibility', '1'], ['best-practices', '1'],
    ['seo', '1']]) {
    row(`Lighthouse ${name} (mobile, median of ${lighthouseRuns})`, audits.map((a) => a[name]), target);
  }
  row('Lighthouse largest contentful paint, ms', audits.map((a) => a['largest-contentful-paint'].toFixed(0)));
  row('Lighthouse total blocking time, ms', audits.map((a) => a['total-blocking-time'].toFixed(0)),
    "<= 2x the floor's");
}
printTable();
