// The project's page around the browser build, in headless Chromium: what it
// shows at start-up, without WebGL 2 and on a reload. The server alone is
// tested in serve.test.mjs. The viewer in the page (frames against the ray-cast
// reference, the quit keys, shader failures) is tested through the harness's
// browser backend, in viewer_tests_web.
//
//   BUILD_WEB_DIR=build-web node --test tests/web/
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { resolve } from 'node:path';
import { Viewer } from '../../web/browser.mjs';

const pageDir = resolve(process.env.BUILD_WEB_DIR ?? 'build-web');
const patience = 20000;

async function withViewer(options, body) {
  const viewer = await Viewer.start({ pageDir, ...options });
  try {
    await body(viewer);
  } finally {
    await viewer.stop();
  }
}

describe('the page', () => {
  test('shows the 512 x 512 canvas titled "Color Cube", the keys and an empty stderr', async () => {
    await withViewer({}, async (viewer) => {
      assert.ok(await viewer.waitDraws(1, patience), await viewer.statusText());
      const page = await viewer.page.evaluate(() => {
        const canvas = document.getElementById('canvas');
        const box = canvas.getBoundingClientRect();
        return {
          title: document.title,
          bar: document.getElementById('title').textContent,
          size: [canvas.width, canvas.height, box.width, box.height],
          keys: [...document.querySelectorAll('kbd')].map((k) => k.textContent),
        };
      });
      assert.equal(page.title, 'Color Cube');
      assert.equal(page.bar, 'Color Cube');
      assert.deepEqual(page.size, [512, 512, 512, 512]);
      for (const key of ['o', 'O', 'p', 'P', 'r', 'R', 'z', 'Z', 'Space', 'Esc', 'q', 'Q']) {
        assert.ok(page.keys.includes(key), `key ${key} is not listed`);
      }
      assert.deepEqual(await viewer.state(), {
        running: true, text: 'Running: the keys listed here act on the picture.',
      });
      assert.equal(await viewer.stderrText(), '');
    });
  });

  test('without WebGL 2 says so and does not start the viewer', async () => {
    await withViewer({ extraArgs: ['--disable-webgl2'] }, async (viewer) => {
      assert.ok(await viewer.noWebGL2());
      assert.match(await viewer.statusText(), /^This browser has no WebGL 2, which the viewer needs/);
      const shown = await viewer.page.$eval('#canvas', (c) => getComputedStyle(c).display);
      assert.equal(shown, 'none');
      assert.equal(await viewer.page.evaluate(() => typeof window.callMain), 'undefined');
      assert.equal(await viewer.draws(), 0);
    });
  });

  test('a reload revalidates every file of the page and gets 304 Not Modified for each', async () => {
    await withViewer({}, async (viewer) => {
      assert.ok(await viewer.waitDraws(1, patience), await viewer.statusText());
      const statuses = {};
      viewer.page.on('response', (r) => { statuses[new URL(r.url()).pathname.slice(1)] = r.status(); });
      await viewer.page.reload({ waitUntil: 'load' });
      assert.ok(await viewer.waitDraws(1, patience), await viewer.statusText());
      assert.deepEqual(statuses, Object.fromEntries(['colorcube.html', 'page.js', 'colorcube.js',
        'colorcube.wasm', 'vshader42.glsl', 'fshader42.glsl'].map((name) => [name, 304])));
    });
  });
});
