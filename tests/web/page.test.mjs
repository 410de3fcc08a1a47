// The project's page around the browser build, in headless Chromium: what it
// shows, how it reports the viewer's end and failures, and what happens
// without WebGL 2. The frames themselves are checked against the ray-cast
// reference by the harness's browser backend.
//
//   BUILD_WEB_DIR=build-web node --test tests/web/
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, writeFile, copyFile, rm } from 'node:fs/promises';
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

describe('the quit keys', () => {
  for (const [name, code] of [['Esc', 27], ['q', 113], ['Q', 81]]) {
    test(`${name}: status 0 on the page, then keys and redraws do nothing`, async () => {
      await withViewer({}, async (viewer) => {
        assert.ok(await viewer.waitDraws(1, patience));
        // A frame that differs from the first, so that a redraw after the
        // end would show.
        await viewer.sendKey(111);
        assert.ok(await viewer.waitDraws(2, patience));
        const last = await viewer.grab();

        await viewer.sendKey(code);
        const ending = await viewer.waitExit(patience);
        assert.deepEqual(ending, { running: false, status: 0, text: 'The viewer ended with status 0.' });
        assert.equal(await viewer.stderrText(), '');

        const draws = await viewer.draws();
        for (const key of ' orRz') await viewer.sendKey(key.charCodeAt(0));
        await viewer.settle();
        await viewer.settle();
        assert.equal(await viewer.draws(), draws);
        assert.ok((await viewer.grab()).equals(last), 'the picture changed after the end');
      });
    });
  }
});

describe('shader files the viewer cannot use', () => {
  const cases = [
    {
      name: 'a vertex shader that does not compile',
      replace: { 'vshader42.glsl': 'void main() { gl_Position = no_such_value; }\n' },
      first: 'vshader42.glsl failed to compile:',
    },
    {
      name: 'a fragment shader that does not compile',
      replace: { 'fshader42.glsl': 'void main() { gl_FragColor = vec4(1.0) * ; }\n' },
      first: 'fshader42.glsl failed to compile:',
    },
    { name: 'no vertex shader file', replace: { 'vshader42.glsl': null }, first: 'Failed to read vshader42.glsl' },
  ];
  for (const c of cases) {
    test(`${c.name}: the message and status 1 on the page, no frame`, async () => {
      const dir = await shaderFolder(c.replace);
      try {
        await withViewer({ shaderDir: dir }, async (viewer) => {
          const ending = await viewer.waitExit(patience);
          assert.equal(ending?.status, 1, ending?.text);
          assert.equal(ending.text, 'The viewer ended with status 1.');
          const lines = (await viewer.stderrText()).split('\n');
          assert.equal(lines[0], c.first);
          if (c.first.endsWith('compile:')) assert.match(lines[1], /ERROR/);
          assert.equal(await viewer.draws(), 0);
        });
      } finally {
        await rm(dir, { recursive: true, force: true });
      }
    });
  }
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

  test('serves nothing outside its flat folder', async () => {
    for (const path of ['..%2FCMakeLists.txt', 'CMakeFiles/Makefile.cmake', '.hidden.js', 'Makefile', 'nothere.js']) {
      assert.equal((await fetch(served.url + path)).status, 404, path);
    }
  });
});
