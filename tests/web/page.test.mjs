// The project's page around the browser build, in headless Chromium: what it
// shows at start-up and without WebGL 2, and the server that the tests and
// scripts/web use. The viewer in the page (frames against the ray-cast
// reference, the quit keys, shader failures) is tested through the harness's
// browser backend, in viewer_tests_web.
//
//   BUILD_WEB_DIR=build-web node --test tests/web/
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, writeFile, copyFile, rm, mkdir } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Viewer } from '../../web/browser.mjs';

const pageDir = resolve(process.env.BUILD_WEB_DIR ?? 'build-web');
const patience = 20000;

// A folder with the shipped shader files, or with one of them replaced.
async function shaderFolder(replace = {}) {
  const dir = await mkdtemp(join(tmpdir(), 'colorcube-shaders-'));
  for (const name of ['vshader42.glsl', 'fshader42.glsl']) {
    if (!(name in replace)) await copyFile(join(pageDir, name), join(dir, name));
    else if (replace[name] !== null) await writeFile(join(dir, name), replace[name]);
  }
  return dir;
}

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
});

describe('the static server', () => {
  let served;
  let shaders;
  before(async () => {
    const { serve } = await import('../../web/serve.mjs');
    shaders = await shaderFolder({ 'fshader42.glsl': 'override\n' });
    served = await serve({ root: pageDir, shaderDir: shaders });
  });
  after(async () => {
    await served.close();
    await rm(shaders, { recursive: true, force: true });
  });

  test('serves the page and the wasm with their types, the shaders from their own folder', async () => {
    const page = await fetch(served.url);
    assert.equal(page.status, 200);
    assert.match(await page.text(), /<title>Color Cube<\/title>/);
    const wasm = await fetch(served.url + 'colorcube.wasm');
    assert.equal(wasm.headers.get('content-type'), 'application/wasm');
    assert.equal(await (await fetch(served.url + 'fshader42.glsl')).text(), 'override\n');
  });

  test('answers 404 at once for a shader that is a folder or a FIFO', async () => {
    const odd = await shaderFolder({ 'vshader42.glsl': null, 'fshader42.glsl': null });
    await mkdir(join(odd, 'vshader42.glsl'));
    execFileSync('mkfifo', [join(odd, 'fshader42.glsl')]);
    const server = await (await import('../../web/serve.mjs')).serve({ root: pageDir, shaderDir: odd });
    try {
      for (const name of ['vshader42.glsl', 'fshader42.glsl']) {
        const response = await fetch(server.url + name, { signal: AbortSignal.timeout(5000) });
        assert.equal(response.status, 404, name);
      }
    } finally {
      await server.close();
      await rm(odd, { recursive: true, force: true });
    }
  });

  test('serves nothing outside its flat folder', async () => {
    for (const path of ['..%2FCMakeLists.txt', 'CMakeFiles/Makefile.cmake', '.hidden.js', 'Makefile', 'nothere.js']) {
      assert.equal((await fetch(served.url + path)).status, 404, path);
    }
  });
});
