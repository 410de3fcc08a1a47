// The browser build of the viewer in headless Chromium, as the tests and the
// benchmark drive it: serve the page, open it, type keys, read the picture,
// the status line and the standard error stream that the page shows.
import { mkdtemp, rm, access } from 'node:fs/promises';
import { constants } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import puppeteer from 'puppeteer-core';
import { serve } from './serve.mjs';

// $CHROMIUM, else the first of the usual names on PATH.
export async function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(delimiter).filter(Boolean)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      try {
        await access(join(dir, name), constants.X_OK);
        return join(dir, name);
      } catch { /* next */ }
    }
  }
  throw new Error('no chromium on PATH; install it or set CHROMIUM to its path');
}

// Watches the viewer from outside the page (the page itself has no such
// hook): every glDrawArrays is one frame. Also keeps, for the benchmark, when
// each key went down, when each draw ended and when the next animation frame
// began, by which the drawn frame has gone to the screen.
function watchFrames() {
  const probe = { draws: 0, keyTimes: [], drawTimes: [], shownTimes: [] };
  Object.defineProperty(window, '__viewerProbe', { value: probe });
  const modifiers = ['Shift', 'Control', 'Alt', 'Meta'];
  window.addEventListener('keydown', (event) => {
    if (!modifiers.includes(event.key)) probe.keyTimes.push(event.timeStamp);
  }, true);
  const proto = WebGL2RenderingContext.prototype;
  const drawArrays = proto.drawArrays;
  proto.drawArrays = function (...args) {
    const result = drawArrays.apply(this, args);
    probe.draws += 1;
    probe.drawTimes.push(performance.now());
    requestAnimationFrame(() => probe.shownTimes.push(performance.now()));
    return result;
  };
}

// Keys as a user types them: Shift for upper case and shifted punctuation,
// Control for codes 1 to 26.
const shifted = '~!@#$%^&*()_+{}|:"<>?';
function keyStrokes(code) {
  if (code === 27) return { key: 'Escape' };
  if (code === 32) return { key: 'Space' };
  if (code === 13) return { key: 'Enter' };
  if (code === 9) return { key: 'Tab' };
  if (code >= 1 && code <= 26) return { key: String.fromCharCode(96 + code), modifier: 'Control' };
  const c = String.fromCharCode(code);
  if (c >= 'A' && c <= 'Z') return { key: c, modifier: 'Shift' };
  if (shifted.includes(c)) return { key: c, modifier: 'Shift' };
  if (code > 32 && code < 127) return { key: c };
  return null;
}

export class Viewer {
  // pageDir: the built page (build-web); shaderDir: where the shader files
  // come from. extraArgs go to Chromium.
  static async start({ pageDir, shaderDir = pageDir, extraArgs = [] }) {
    const viewer = new Viewer();
    try {
      viewer.server = await serve({ root: pageDir, shaderDir });
      viewer.profile = await mkdtemp(join(tmpdir(), 'colorcube-chromium-'));
      const args = [
        '--enable-unsafe-swiftshader',
        '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync',
        '--force-color-profile=srgb',
        ...extraArgs,
      ];
      if (process.getuid?.() === 0) args.push('--no-sandbox');
      viewer.browser = await puppeteer.launch({
        executablePath: await findChromium(),
        headless: true,
        userDataDir: viewer.profile,
        // Over a pipe, Chromium ends with this process however it ends.
        pipe: true,
        args,
        defaultViewport: { width: 1600, height: 1200, deviceScaleFactor: 1 },
      });
      viewer.page = await viewer.browser.newPage();
      await viewer.page.evaluateOnNewDocument(watchFrames);
      await viewer.page.goto(viewer.server.url + 'colorcube.html', { waitUntil: 'load' });
    } catch (error) {
      await viewer.stop();
      throw error;
    }
    return viewer;
  }

  async stop() {
    await this.browser?.close().catch(() => {});
    await this.server?.close();
    if (this.profile) await rm(this.profile, { recursive: true, force: true });
  }

  // What the status line under the canvas says.
  statusText() { return this.page.$eval('#status', (e) => e.textContent); }
  stderrText() { return this.page.$eval('#stderr', (e) => e.textContent); }
  noWebGL2() { return this.page.evaluate(() => document.body.classList.contains('no-webgl2')); }
  draws() { return this.page.evaluate(() => window.__viewerProbe.draws); }
  probe() { return this.page.evaluate(() => JSON.parse(JSON.stringify(window.__viewerProbe))); }

  // { running: true } or { running: false, status } (status null when the
  // viewer stopped on an error rather than by exit).
  async state() {
    const text = await this.statusText();
    const m = /ended with status (-?\d+)/.exec(text);
    if (m) return { running: false, status: Number(m[1]), text };
    if (/stopped on an error|could not be loaded|no WebGL 2/.test(text)) {
      return { running: false, status: null, text };
    }
    return { running: true, text };
  }

  // Resolves to true once the viewer has drawn `count` frames in all, or has
  // ended; then waits two animation frames so that the page shows the last
  // one. False after the timeout.
  async waitDraws(count, timeoutMs) {
    try {
      await this.page.waitForFunction((n) => window.__viewerProbe.draws >= n ||
        document.body.classList.contains('ended'), { polling: 'raf', timeout: timeoutMs }, count);
    } catch {
      return false;
    }
    await this.settle();
    return true;
  }

  // Two animation frames: whatever was drawn before is on the page now.
  settle() {
    return this.page.evaluate(() => new Promise((r) =>
      requestAnimationFrame(() => requestAnimationFrame(() => r()))));
  }

  // How the viewer ended, as state() gives it, once the status line says
  // so; null if it still runs after the timeout.
  async waitExit(timeoutMs) {
    try {
      await this.page.waitForFunction(() => document.body.classList.contains('ended') ||
        document.body.classList.contains('no-webgl2'), { polling: 'mutation', timeout: timeoutMs });
    } catch {
      return null;
    }
    return this.state();
  }

  async sendKey(code) {
    const stroke = keyStrokes(code);
    if (!stroke) return false;
    const kb = this.page.keyboard;
    if (stroke.modifier) await kb.down(stroke.modifier);
    await kb.press(stroke.key);
    if (stroke.modifier) await kb.up(stroke.modifier);
    return true;
  }

  // The window's size change as GLUT makes it: the canvas takes the size and
  // the viewer's reshape callback runs, then a redraw is asked for.
  async resize(width, height) {
    return this.page.evaluate((w, h) => {
      if (typeof _glutReshapeWindow !== 'function') return false;
      _glutReshapeWindow(w, h);
      const c = document.getElementById('canvas');
      return c.width === w && c.height === h;
    }, width, height);
  }

  // The canvas as the page shows it, as PNG bytes.
  async grab() {
    const canvas = await this.page.$('#canvas');
    return Buffer.from(await canvas.screenshot({ type: 'png' }));
  }
}
