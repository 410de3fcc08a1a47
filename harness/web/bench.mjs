// Figures for the browser build in the engine that ZENTIL_BROWSER names
// (chromium by default): page load to first frame, cold and warm, on the
// machine and (Chromium) on a slow link; a key to its frame; and the size of
// what the page downloads.
//
//   node harness/web/bench.mjs BUILD_WEB_DIR [LOADS] [KEYS]
//
// It prints; it does not judge. The targets are printed beside the figures.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { PredefinedNetworkConditions } from 'puppeteer-core';
import { Viewer, defaultEngine } from './browser.mjs';

const [dir, loadsArg = '10', keysArg = '60'] = process.argv.slice(2);
if (!dir) {
  console.error('usage: node harness/web/bench.mjs BUILD_WEB_DIR [LOADS] [KEYS]');
  process.exit(2);
}
const loads = Number(loadsArg);
const keys = Number(keysArg);
const engine = defaultEngine();

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const summary = (xs) =>
  `median ${median(xs).toFixed(1)}, min ${Math.min(...xs).toFixed(1)}, max ${Math.max(...xs).toFixed(1)}`;

// What the page fetches, in the order it does.
const files = ['colorcube.html', 'page.js', 'colorcube.js', 'colorcube.wasm',
  'vshader42.glsl', 'fshader42.glsl'];
let raw = 0;
let gz = 0;
console.log('file                raw bytes   gzip -9 bytes');
for (const f of files) {
  const bytes = await readFile(join(dir, f));
  const z = gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  gz += z;
  console.log(`${f.padEnd(18)} ${String(bytes.length).padStart(10)} ${String(z).padStart(15)}`);
}
console.log(`${'all'.padEnd(18)} ${String(raw).padStart(10)} ${String(gz).padStart(15)}` +
  `   (${(gz / 1024).toFixed(1)} KiB gzipped; target at most 150 KB)`);

// The first frame of a load, in ms after navigation start and after the
// load event.
async function firstFrame(viewer) {
  if (!(await viewer.waitDraws(1, 60000))) throw new Error(await viewer.statusText());
  const { drawTimes, shownTimes } = await viewer.probe();
  const loadEnd = await viewer.page.evaluate(
    () => performance.getEntriesByType('navigation')[0].loadEventEnd);
  const shown = shownTimes[0] ?? drawTimes[0];
  return [shown, shown - loadEnd];
}

// Each cold load in a fresh browser, so that nothing comes from a cache; the
// warm one reloads the same page, whose files the browser then revalidates.
// On a slow link (Chromium only), puppeteer's Fast 3G preset.
async function loadFigures(label, slow) {
  const cold = [[], []];
  const warm = [[], []];
  for (let i = 0; i < loads; i++) {
    const viewer = await Viewer.start({ pageDir: dir });
    try {
      if (slow) {
        await viewer.page.emulateNetworkConditions(PredefinedNetworkConditions['Fast 3G']);
        await viewer.page.reload({ waitUntil: 'load' });
        // That reload was warm already: a cold one needs an empty cache.
        const client = await viewer.page.createCDPSession();
        await client.send('Network.clearBrowserCache');
        await viewer.page.reload({ waitUntil: 'load' });
      }
      const c = await firstFrame(viewer);
      cold[0].push(c[0]);
      cold[1].push(c[1]);
      await viewer.page.reload({ waitUntil: 'load' });
      const w = await firstFrame(viewer);
      warm[0].push(w[0]);
      warm[1].push(w[1]);
    } finally {
      await viewer.stop();
    }
  }
  for (const [name, figures] of [['cold', cold], ['warm', warm]]) {
    console.log(`first frame shown, ${label}, ${name}, ms after navigation start (${loads} loads): ${summary(figures[0])}`);
    console.log(`first frame shown, ${label}, ${name}, ms after the load event     (${loads} loads): ${summary(figures[1])}` +
      (label === 'local' && name === 'cold' ? '   (target at most 500)' : ''));
  }
}

console.log(`engine: ${engine}`);
await loadFigures('local', false);
if (engine === 'chromium') await loadFigures('Fast 3G', true);

// Keys one at a time, each after the previous frame has shown.
const viewer = await Viewer.start({ pageDir: dir });
try {
  await viewer.waitDraws(1, 10000);
  const cycle = 'opOPzZ'.split('').map((c) => c.charCodeAt(0));
  for (let i = 0; i < keys; i++) {
    const before = await viewer.draws();
    await viewer.sendKey(cycle[i % cycle.length]);
    if (!(await viewer.waitDraws(before + 1, 5000))) throw new Error('a key drew no frame');
  }
  const { keyTimes, drawTimes, shownTimes } = await viewer.probe();
  // The first draw is the start-up frame; draw i + 1 answers key i.
  const toDrawn = keyTimes.map((t, i) => drawTimes[i + 1] - t);
  const toShown = keyTimes.map((t, i) => shownTimes[i + 1] - t);
  console.log(`key to its frame drawn, ms (${keys} keys): ${summary(toDrawn)}`);
  console.log(`key to its frame shown, ms (${keys} keys): ${summary(toShown)}   (target at most 50)`);
} finally {
  await viewer.stop();
}
