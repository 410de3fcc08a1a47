// The project's page around the browser build, in the engine that
// ZENTIL_BROWSER names (chromium by default): what it shows at start-up on a
// desktop and on a phone, that a load, a tap and a swipe leave nothing on its
// console, its editor's texts, its message without WebGL 2 and a reload. The
// server alone is tested in serve.test.mjs. The viewer in the page (frames against
// the ray-cast reference after keys and taps, at high DPI, the quit keys,
// shader failures, the editor's Run) is tested through the harness's browser
// backend, in viewer_tests_web.
//
// The title and size it is held to are the viewer's contract, as
// ZENTIL_CONTRACT (written by the build: build/tests/web/viewer-contract.json)
// has it; the key buttons and key caps are its table's, which the unit tests
// hold to the same contract (page_contract_test.cpp).
//
//   BUILD_WEB_DIR=build-web node --test tests/web/
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Viewer } from '../../harness/web/browser.mjs';

const pageDir = resolve(process.env.BUILD_WEB_DIR ?? 'build-web');
const patience = 20000;
const shaderNames = ['vshader42.glsl', 'fshader42.glsl'];
const contract = JSON.parse(await readFile(process.env.ZENTIL_CONTRACT ?? 'build/tests/web/viewer-contract.json', 'utf8'));
// The labels of the key table's buttons and key caps, in its order.
const keyTable = await readFile(join(dirname(fileURLToPath(import.meta.url)), '../../web/colorcube-keys.html'), 'utf8');
const labels = (pattern) => [...keyTable.matchAll(pattern)].map((m) => m[1]);
const buttonLabels = [...labels(/<button[^>]*>([^<]*)<\/button>/g), 'Run', 'Put back the shipped shaders'];
const keyCaps = labels(/<kbd>([^<]*)<\/kbd>/g);

async function withViewer(options, body) {
  const viewer = await Viewer.start({ pageDir, ...options });
  try {
    await body(viewer);
  } finally {
    await viewer.stop();
  }
}

const running = { viewer: 'running', status: null, text: 'Running: the keys listed here act on the picture; a drag on it orbits.' };

describe('the page', () => {
  test(`shows the ${contract.size} x ${contract.size} canvas titled "${contract.title}", the key buttons, an empty stderr and the shaders`, async () => {
    await withViewer({}, async (viewer) => {
      assert.ok(await viewer.waitDraws(1, patience), await viewer.statusText());
      const page = await viewer.page.evaluate(() => ({
        title: document.title,
        bar: document.getElementById('title').textContent,
        buttons: [...document.querySelectorAll('button')].map((b) => b.textContent),
        keys: [...document.querySelectorAll('kbd')].map((k) => k.textContent),
      }));
      assert.equal(page.title, contract.title);
      assert.equal(page.bar, contract.title);
      assert.deepEqual(page.buttons, buttonLabels);
      assert.deepEqual(page.keys, keyCaps);
      const size = await viewer.canvasSize();
      assert.deepEqual([size.width, size.height, size.cssWidth, size.cssHeight], Array(4).fill(contract.size));
      assert.deepEqual(await viewer.state(), running);
      assert.equal(await viewer.stderrText(), '');

      const served = {};
      for (const name of shaderNames) served[name] = await readFile(join(pageDir, name), 'utf8');
      assert.deepEqual(await viewer.editorTexts(), served);
      assert.deepEqual(viewer.complaints, []);
    });
  });

  test('draws its first frame from the page alone, while the served shader files are held back', async () => {
    await withViewer({}, async (viewer) => {
      assert.ok(await viewer.waitDraws(1, patience), await viewer.statusText());
      // Again, with every request to the server but the page's own held
      // until the frame has been drawn (Firefox also asks for the icon's
      // data: URL).
      const held = [];
      await viewer.page.setRequestInterception(true);
      viewer.page.on('request', (request) => {
        if (request.isNavigationRequest() || !request.url().startsWith(viewer.server.url)) request.continue();
        else held.push(request);
      });
      await viewer.page.reload({ waitUntil: 'load' });
      assert.ok(await viewer.waitDraws(1, patience), await viewer.statusText());
      assert.deepEqual(await viewer.state(), running);
      assert.deepEqual(held.map((r) => new URL(r.url()).pathname.slice(1)).sort(), [...shaderNames].sort());
      // The served files, the same as the page's own: the page stays as it is.
      await viewer.page.evaluate(() => { window.sameDocument = true; });
      for (const request of held) await request.continue();
      await viewer.settle();
      assert.ok(await viewer.page.evaluate(() => window.sameDocument === true));
      assert.deepEqual(await viewer.state(), running);
      assert.deepEqual(viewer.complaints, []);
    });
  });

  test('takes the served shader files where they differ from its own, until they are the same again', async () => {
    const original = await readFile(join(pageDir, shaderNames[1]), 'utf8');
    const edited = original.replace(/}\s*$/, '}\n// edited on the server\n');
    assert.notEqual(edited, original);
    // Answered in its place for as long as it is here.
    const files = { [shaderNames[1]]: edited };
    await withViewer({ shaders: files }, async (viewer) => {
      let loads = 0;
      viewer.page.on('load', () => { loads += 1; });
      const remembered = () => viewer.page.evaluate(() => Object.keys(sessionStorage));
      // Viewer.start has waited for the second load, which runs the served texts.
      assert.ok(await viewer.waitDraws(1, patience), await viewer.statusText());
      assert.deepEqual(await viewer.state(), running);
      assert.equal((await viewer.editorTexts())[shaderNames[1]], edited);
      assert.deepEqual(await remembered(), ['colorcube: served shaders differ']);
      // A reload then waits for the served files, and loads once.
      await viewer.page.reload({ waitUntil: 'load' });
      assert.ok(await viewer.waitDraws(1, patience), await viewer.statusText());
      assert.equal((await viewer.editorTexts())[shaderNames[1]], edited);
      // The file as shipped again: the tab forgets, and the next load runs its own.
      delete files[shaderNames[1]];
      await viewer.page.reload({ waitUntil: 'load' });
      assert.ok(await viewer.waitDraws(1, patience), await viewer.statusText());
      await viewer.page.waitForFunction(() => sessionStorage.length === 0, { timeout: patience });
      assert.equal((await viewer.editorTexts())[shaderNames[1]], original);
      await viewer.settle();
      assert.equal(loads, 2);
      assert.deepEqual(await viewer.state(), running);
    });
  });

  test('on a phone: no sideways scrolling, a square canvas in device pixels, buttons in reach', async () => {
    const phone = { width: 390, height: 844, scale: 3, touch: true };
    await withViewer({ device: phone }, async (viewer) => {
      assert.ok(await viewer.waitDraws(1, patience), await viewer.statusText());
      const size = await viewer.canvasSize();
      assert.equal(size.pageWidth, 390);
      assert.equal(size.viewportWidth, 390);
      assert.equal(size.cssWidth, size.cssHeight);
      assert.ok(size.left >= 0 && size.right <= 390, `canvas from ${size.left} to ${size.right}`);
      assert.ok(size.cssWidth >= 390 - 32, `canvas ${size.cssWidth} CSS px wide`);
      assert.deepEqual([size.width, size.height], [size.boxWidth, size.boxHeight]);
      assert.equal(size.boxWidth, size.cssWidth * 3);
      const outside = await viewer.page.evaluate(() => [...document.querySelectorAll('button, textarea')]
        .filter((e) => { const b = e.getBoundingClientRect(); return b.left < 0 || b.right > innerWidth; })
        .map((e) => e.textContent || e.id));
      assert.deepEqual(outside, []);
    });
  });

  test('a load, taps and swipes leave nothing on the console; a swipe on the canvas scrolls nothing', async () => {
    const phone = { width: 390, height: 844, scale: 3, touch: true };
    await withViewer({ device: phone }, async (viewer) => {
      assert.ok(await viewer.waitDraws(1, patience), await viewer.statusText());
      const box = await (await viewer.page.$('#canvas')).boundingBox();
      const touch = viewer.page.touchscreen;
      const scrolled = () => viewer.page.evaluate(() => [scrollX, scrollY]);
      // Taps on the canvas, a swipe across it and one that scrolls the page.
      await touch.tap(box.x + box.width / 2, box.y + box.height / 2);
      await touch.touchStart(box.x + 50, box.y + box.height - 20);
      for (let i = 1; i <= 8; i++) await touch.touchMove(box.x + 50 + i, box.y + box.height - 20 - 40 * i);
      await touch.touchEnd();
      await viewer.settle();
      assert.deepEqual(await scrolled(), [0, 0]);
      // One move: no fling left scrolling, which would take the next tap.
      await touch.touchStart(200, 800);
      await touch.touchMove(200, 300);
      await touch.touchEnd();
      // Firefox's emulated touches scroll nothing, on the canvas or off it.
      if (viewer.engine === 'chromium') await viewer.page.waitForFunction(() => scrollY > 0, { timeout: patience });
      const before = await viewer.draws();
      assert.ok(await viewer.press('o'));
      assert.ok(await viewer.waitDraws(before + 1, patience));
      await viewer.settle();
      assert.deepEqual(viewer.complaints, []);
      assert.deepEqual(await viewer.state(), running);
    });
  });

  test('typing in the editor goes to its text, not to the viewer', async () => {
    await withViewer({}, async (viewer) => {
      assert.ok(await viewer.waitDraws(1, patience), await viewer.statusText());
      const drawn = await viewer.draws();
      await viewer.page.$eval('textarea', (area) => {
        area.focus();
        area.setSelectionRange(area.value.length, area.value.length);
      });
      await viewer.page.keyboard.type('opq Z');
      await viewer.settle();
      assert.equal(await viewer.draws(), drawn);
      const text = (await viewer.editorTexts())[shaderNames[0]];
      assert.ok(text.endsWith('opq Z'), text);
      assert.deepEqual(await viewer.state(), running);
    });
  });

  test('a reload revalidates every file of the page and gets 304 Not Modified for each', async () => {
    await withViewer({}, async (viewer) => {
      assert.ok(await viewer.waitDraws(1, patience), await viewer.statusText());
      const statuses = {};
      // What the server sent (Firefox also reports the icon's data: URL).
      viewer.page.on('response', (r) => {
        if (r.url().startsWith(viewer.server.url)) statuses[new URL(r.url()).pathname.slice(1)] = r.status();
      });
      await viewer.page.reload({ waitUntil: 'load' });
      assert.ok(await viewer.waitDraws(1, patience), await viewer.statusText());
      assert.deepEqual(statuses, Object.fromEntries(['colorcube.html', ...shaderNames].map((name) => [name, 304])));
    });
  });

  // Firefox without WebGL 2 knows no WebGL2RenderingContext, and the page
  // loads no program; Chromium knows it but refuses the program's context.
  test('without WebGL 2 says so, and nothing else, and draws nothing', async () => {
    await withViewer({ noWebGL2: true }, async (viewer) => {
      await viewer.page.waitForFunction(() => document.body.dataset.viewer !== 'loading', { timeout: patience });
      assert.ok(await viewer.noWebGL2());
      assert.match(await viewer.statusText(), /^This browser has no WebGL 2, which the viewer needs/);
      const shown = await viewer.page.$eval('.screen', (c) => getComputedStyle(c).display);
      assert.equal(shown, 'none');
      await viewer.settle();
      assert.ok(await viewer.noWebGL2());
      assert.equal(await viewer.stderrText(), '');
      assert.equal(await viewer.draws(), 0);
      const keys = await viewer.look();
      assert.equal(keys.disabledKeyButtons, keys.keyButtons);
    });
  });
});
