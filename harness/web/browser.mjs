// The browser build of the viewer in a real browser, as the tests and the
// benchmark drive it: serve the page, open it, type keys, tap its buttons,
// read the picture and the state that the page shows.
//
// The engine is one setting, ZENTIL_BROWSER: chromium (the default, headless)
// or firefox (a visible window on a private Xvfb, as headless Firefox on
// Linux has no WebGL). $CHROMIUM and $FIREFOX name the executables where the
// usual names on PATH do not.
import { spawn } from 'node:child_process';
import { mkdtemp, mkdir, rm, access, cp, rename, readdir, readFile, writeFile } from 'node:fs/promises';
import { constants } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import puppeteer from 'puppeteer-core';
import { serve } from '../../web/serve.mjs';

export const engines = ['chromium', 'firefox'];

export function defaultEngine() {
  const engine = process.env.ZENTIL_BROWSER || 'chromium';
  if (!engines.includes(engine)) {
    throw new Error(`ZENTIL_BROWSER is ${engine}; it can be ${engines.join(' or ')}`);
  }
  return engine;
}

async function findOnPath(variable, names) {
  if (process.env[variable]) return process.env[variable];
  for (const dir of (process.env.PATH ?? '').split(delimiter).filter(Boolean)) {
    for (const name of names) {
      try {
        await access(join(dir, name), constants.X_OK);
        return join(dir, name);
      } catch { /* next */ }
    }
  }
  throw new Error(`no ${names[0]} on PATH; install it or set ${variable} to its path`);
}

export const findChromium = () => findOnPath('CHROMIUM', ['chromium', 'chromium-browser', 'google-chrome']);
export const findFirefox = () => findOnPath('FIREFOX', ['firefox-esr', 'firefox']);

// A private X display for a browser window; resolves once it listens.
export function startXvfb() {
  return new Promise((resolve, reject) => {
    const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1200x24', '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    let said = '';
    let number = '';
    child.stderr.on('data', (d) => { said += d; });
    child.stdio[3].on('data', (d) => {
      number += d;
      if (number.includes('\n')) resolve({ display: `:${number.trim()}`, stop: () => child.kill() });
    });
    child.once('error', (error) => reject(new Error(`cannot start Xvfb: ${error.message}`)));
    child.once('exit', (code) => reject(new Error(`Xvfb ended with status ${code}: ${said}`)));
  });
}

// Watches the viewer from outside the page (the page itself has no such
// hook): every glDrawArrays is one frame. Also keeps, for the benchmark, when
// each key went down, when each draw ended (and how many keys had gone down
// by then) and when the next animation frame began, by which the drawn frame
// has gone to the screen.
function watchFrames() {
  const probe = { draws: 0, keyTimes: [], drawTimes: [], drawKeys: [], shownTimes: [] };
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
    probe.drawKeys.push(probe.keyTimes.length);
    requestAnimationFrame(() => probe.shownTimes.push(performance.now()));
    return result;
  };
}

// Keys as a user types them: Shift for upper case and shifted punctuation,
// Control for codes 1 to 26. Key names that every engine knows.
const shifted = '~!@#$%^&*()_+{}|:"<>?';
function keyStrokes(code) {
  if (code === 27) return { key: 'Escape' };
  if (code === 32) return { key: ' ' };
  if (code === 13) return { key: 'Enter' };
  if (code === 9) return { key: 'Tab' };
  if (code >= 1 && code <= 26) return { key: String.fromCharCode(96 + code), modifier: 'Control' };
  const c = String.fromCharCode(code);
  if (c >= 'A' && c <= 'Z') return { key: c, modifier: 'Shift' };
  if (shifted.includes(c)) return { key: c, modifier: 'Shift' };
  if (code > 32 && code < 127) return { key: c };
  return null;
}

// Keys that type no character, by their X names (as exercise files write
// them), as the browser's keys of the US layout, whose key, code and keyCode
// each engine's own keyboard input gives the page. Modifiers alone are left
// out: a browser's key events give Emscripten's GLUT no left or right one.
const namedKeys = {
  Left: 'ArrowLeft', Right: 'ArrowRight', Up: 'ArrowUp', Down: 'ArrowDown',
  ...Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`F${i + 1}`, `F${i + 1}`])),
  Page_Up: 'PageUp', Prior: 'PageUp', Page_Down: 'PageDown', Next: 'PageDown',
  Home: 'Home', End: 'End', Insert: 'Insert', Delete: 'Delete',
  Return: 'Enter', Escape: 'Escape', Tab: 'Tab', BackSpace: 'Backspace', space: ' ',
};

// A desktop window unless told otherwise: { width, height } in CSS pixels,
// scale (device pixels per CSS pixel), touch (a phone or tablet).
const desktop = { width: 1600, height: 1200, scale: 1, touch: false };

// What a visit leaves in a Firefox profile: its cache, cookies, site
// storage, session and history.
const visitState = ['cache2', 'cookies.sqlite', 'cookies.sqlite-wal', 'storage', 'storage.sqlite',
  'places.sqlite', 'places.sqlite-wal', 'favicons.sqlite', 'favicons.sqlite-wal', 'sessionstore.jsonlz4',
  'sessionstore-backups', 'sessionCheckpoints.json', 'thumbnails', 'bookmarkbackups', 'lock', '.parentlock'];

// A Firefox profile made by one start, for every later start to copy
// (ZENTIL_FIREFOX_PROFILE): a first start in an empty profile spends about
// two seconds of CPU making it, which each case in Firefox would pay again.
// Only what the start made is kept; what a visit leaves is removed.
export async function makeFirefoxProfile(dir) {
  const made = `${dir}.new`;
  await rm(made, { recursive: true, force: true });
  const xvfb = await startXvfb();
  try {
    const browser = await puppeteer.launch({
      browser: 'firefox', executablePath: await findFirefox(), headless: false, userDataDir: made,
      env: { ...process.env, DISPLAY: xvfb.display }, defaultViewport: null,
    });
    await (await browser.newPage()).goto('about:blank');
    await browser.close();
  } finally {
    xvfb.stop();
  }
  await Promise.all(visitState.map((name) => rm(join(made, name), { recursive: true, force: true })));
  await rm(dir, { recursive: true, force: true });
  await rename(made, dir);
}

// Chromium, headless, with this profile. Over a pipe (pipe), it ends with
// this process however it ends; else it listens for other processes too.
export async function launchChromium({ profile, noWebGL2 = false, pipe = true }) {
  const args = [
    '--enable-unsafe-swiftshader',
    '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync',
    '--force-color-profile=srgb',
  ];
  if (noWebGL2) args.push('--disable-webgl2');
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: await findChromium(), headless: true, userDataDir: profile, pipe, args, defaultViewport: null,
  });
}

// Firefox in a window on this X display, in this profile, made from the one
// the tests made first (ZENTIL_FIREFOX_PROFILE) where there is one.
export async function launchFirefox({ profile, display, noWebGL2 = false }) {
  const template = process.env.ZENTIL_FIREFOX_PROFILE;
  if (template && await access(template).then(() => true, () => false)) {
    await cp(template, profile, { recursive: true });
  }
  return puppeteer.launch({
    browser: 'firefox',
    executablePath: await findFirefox(),
    headless: false,
    userDataDir: profile,
    env: { ...process.env, DISPLAY: display },
    extraPrefsFirefox: noWebGL2 ? { 'webgl.enable-webgl2': false } : {},
    defaultViewport: null,
  });
}

// A run's pool of browsers (harness/web/browser-pool.mjs), in the folder
// ZENTIL_BROWSER_POOL: ENGINE/N.endpoint is where browser N listens, and the
// folder ENGINE/N.lease, made atomically, says that a case has it, with the
// case's process id in it. A start costs far more CPU than a browsing context
// (Firefox about 4.5 s, Chromium 1.7 s), and each case has its own context.
// Firefox takes one client at a time, so each browser serves one case at once.
export async function leaseBrowser(engine) {
  const pool = process.env.ZENTIL_BROWSER_POOL;
  if (!pool) return null;
  const dir = join(pool, engine);
  const names = await readdir(dir).catch(() => []);
  for (const name of names.filter((n) => n.endsWith('.endpoint')).sort()) {
    const lease = join(dir, name.replace(/endpoint$/, 'lease'));
    if (!(await takeLease(lease))) continue;
    try {
      const browser = await puppeteer.connect({
        browserWSEndpoint: (await readFile(join(dir, name), 'utf8')).trim(),
        protocol: engine === 'firefox' ? 'webDriverBiDi' : 'cdp',
        defaultViewport: null,
      });
      return {
        browser,
        async release() {
          await browser.disconnect().catch(() => {});
          await rm(lease, { recursive: true, force: true });
        },
      };
    } catch {
      // Gone (it crashed, or the pool is stopping): the next, or a browser of the case's own.
      await rm(lease, { recursive: true, force: true });
    }
  }
  return null;
}

// Makes the lease folder, or takes it over from a case that ended without
// giving it back (killed at its timeout); false if a live case has it.
export async function takeLease(lease) {
  for (let attempt = 0; attempt < 2; attempt++) {
    try {
      await mkdir(lease);
      await writeFile(join(lease, 'pid'), `${process.pid}\n`);
      return true;
    } catch (error) {
      if (error.code !== 'EEXIST') return false;
    }
    const holder = Number(await readFile(join(lease, 'pid'), 'utf8').catch(() => ''));
    if (!holder || isAlive(holder)) return false;
    // Renamed first, so that of two cases that saw it stale only one removes it.
    const stale = `${lease}.stale-${process.pid}`;
    if (!(await rename(lease, stale).then(() => true, () => false))) return false;
    await rm(stale, { recursive: true, force: true });
  }
  return false;
}

export function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return error.code === 'EPERM';
  }
}

// Whether the shader files the page at `address` holds (its shipped ones)
// differ from those it will be served: the served files, or `shaders` in
// their place ({ name: text, or null for none }).
async function servedDiffer(address, shaders) {
  const bytes = async (url) => {
    try {
      const response = await fetch(url);
      return response.ok ? Buffer.from(await response.arrayBuffer()) : null;
    } catch {
      return null;
    }
  };
  const page = await bytes(address);
  const held = page?.toString().match(/<script type="application\/json" id="shipped-shaders">([^<]*)<\/script>/);
  if (!held) return false;
  for (const [name, text] of Object.entries(JSON.parse(held[1]))) {
    const replaced = Object.hasOwn(shaders, name);
    const served = replaced ? shaders[name] !== null && Buffer.from(shaders[name]) : await bytes(new URL(name, address));
    if (!served || !served.equals(Buffer.from(text))) return true;
  }
  return false;
}

export class Viewer {
  // pageDir: the built page (build-web); shaderDir: where the shader files
  // come from; page: the page's file name; noWebGL2: a browser without it.
  // Or url: a page served elsewhere, with shaders: { name: text, or null for
  // none } answered in place of the shader files of those names.
  static async start({
    pageDir, shaderDir = pageDir, page = 'colorcube.html', engine = defaultEngine(),
    device = {}, noWebGL2 = false, url = null, shaders = {},
  }) {
    const viewer = new Viewer();
    viewer.engine = engine;
    // What the page said on its console, and what it could not load.
    viewer.complaints = [];
    try {
      if (!url) viewer.server = await serve({ root: pageDir, shaderDir });
      // A browser of the run's pool if one is free (in a browsing context of
      // the case's own: its own cookies, storage and cache), else one of its own.
      viewer.lease = noWebGL2 ? null : await leaseBrowser(engine);
      if (viewer.lease) {
        viewer.browser = viewer.lease.browser;
        viewer.context = await viewer.browser.createBrowserContext();
        viewer.page = await viewer.context.newPage();
      } else {
        viewer.profile = await mkdtemp(join(tmpdir(), `colorcube-${engine}-`));
        viewer.browser = await (engine === 'firefox' ? viewer.launchFirefox(noWebGL2) : viewer.launchChromium(noWebGL2));
        viewer.page = await viewer.browser.newPage();
      }
      viewer.watchConsole();
      await viewer.setDevice(device);
      await viewer.page.evaluateOnNewDocument(watchFrames);
      const address = url ?? viewer.server.url + page;
      if (Object.keys(shaders).length > 0) await viewer.replaceFiles(address, shaders);
      // The page runs the shader files it holds and loads again once it has
      // seen that the served ones differ: the viewer is the second
      // document's. That may come before the first one's load event, which
      // then never fires, so the documents are counted as they come.
      const documents = await servedDiffer(address, shaders) ? 2 : 1;
      let seen = 0;
      const settled = new Promise((resolve) => {
        viewer.page.on('framenavigated', (frame) => {
          if (frame === viewer.page.mainFrame()) seen += 1;
          if (seen === documents) resolve();
        });
      });
      const response = await viewer.page.goto(address, { waitUntil: 'load' });
      // A page that is not there, said so before its parts are looked for
      // (the page's second load may revalidate it: 304).
      if (response && !response.ok() && response.status() !== 304) {
        throw new Error(`the server answered ${response.status()} for ${address}`);
      }
      await settled;
      await viewer.page.waitForFunction(() => document.readyState === 'complete', { timeout: 30000 });
    } catch (error) {
      await viewer.stop();
      throw error;
    }
    return viewer;
  }

  launchChromium(noWebGL2) { return launchChromium({ profile: this.profile, noWebGL2 }); }

  async launchFirefox(noWebGL2) {
    this.xvfb = await startXvfb();
    return launchFirefox({ profile: this.profile, display: this.xvfb.display, noWebGL2 });
  }

  // Answers the page's requests for these files, beside it on its server,
  // with the given texts, or as missing; every other request goes through.
  async replaceFiles(url, files) {
    const base = new URL('.', url).href;
    await this.page.setRequestInterception(true);
    this.page.on('request', (request) => {
      const name = request.url().split('?')[0].slice(base.length);
      if (!request.url().startsWith(base) || !Object.hasOwn(files, name)) {
        request.continue();
      } else if (files[name] === null) {
        request.respond({ status: 404, contentType: 'text/plain', body: '404 Not Found\n' });
      } else {
        request.respond({ status: 200, contentType: 'text/plain; charset=utf-8', body: files[name] });
      }
    });
  }

  setDevice(device) {
    const d = { ...desktop, ...device };
    return this.page.setViewport({
      width: d.width, height: d.height, deviceScaleFactor: d.scale, isMobile: d.touch, hasTouch: d.touch,
    });
  }

  watchConsole() {
    const page = this.page;
    page.on('console', (message) => {
      // Chromium's software GPU notes its own read-backs of every WebGL
      // frame for the compositor, whatever the page does; a real GPU has none.
      const softwareGpu = /^\[\.WebGL-\w+\]GL Driver Message \(OpenGL, Performance,/.test(message.text());
      if (['error', 'warn', 'warning'].includes(message.type()) && !softwareGpu) {
        this.complaints.push(`console ${message.type()}: ${message.text()}`);
      }
    });
    page.on('pageerror', (error) => this.complaints.push(`uncaught: ${error.message ?? error}`));
    page.on('requestfailed', (request) => this.complaints.push(`failed: ${request.url()}`));
    page.on('response', (response) => {
      if (response.status() >= 400) this.complaints.push(`${response.status()}: ${response.url()}`);
    });
  }

  async stop() {
    if (this.lease) {
      await this.context?.close().catch(() => {});
      await this.lease.release();
    } else {
      await this.browser?.close().catch(() => {});
    }
    this.xvfb?.stop();
    await this.server?.close();
    if (this.profile) await rm(this.profile, { recursive: true, force: true });
  }

  // What the status line under the canvas says.
  statusText() { return this.page.$eval('#status', (e) => e.textContent); }
  stderrText() { return this.page.$eval('#stderr', (e) => e.textContent); }
  title() { return this.page.title(); }
  noWebGL2() { return this.page.evaluate(() => document.body.dataset.viewer === 'unavailable'); }
  draws() { return this.page.evaluate(() => window.__viewerProbe.draws); }
  probe() { return this.page.evaluate(() => JSON.parse(JSON.stringify(window.__viewerProbe))); }

  // The page's state as it shows it on <body>: { viewer, status, text }, with
  // viewer one of loading, running, ended (status: the exit status), stopped
  // or unavailable.
  state() {
    return this.page.evaluate(() => {
      const data = document.body.dataset;
      return {
        viewer: data.viewer,
        status: data.status === undefined ? null : Number(data.status),
        text: document.getElementById('status').textContent,
      };
    });
  }

  // Resolves to true once the viewer has drawn `count` frames in all, or has
  // ended (unless `ended` is false); then waits two animation frames so that
  // the page shows the last one. False after the timeout.
  async waitDraws(count, timeoutMs, { ended = true } = {}) {
    try {
      await this.page.waitForFunction((n, e) => window.__viewerProbe.draws >= n ||
        (e && document.body.dataset.viewer === 'ended'), { polling: 'raf', timeout: timeoutMs }, count, ended);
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

  // How the viewer ended, as state() gives it, once the page says it has;
  // null if it still runs after the timeout.
  async waitExit(timeoutMs) {
    try {
      await this.page.waitForFunction(() => !['loading', 'running'].includes(document.body.dataset.viewer),
        { polling: 'mutation', timeout: timeoutMs });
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

  // Presses and releases the key of this X name; why not, if the browser
  // has no such key.
  async sendNamedKey(name) {
    if (!Object.hasOwn(namedKeys, name)) {
      return `the browser has no key ${name}: it has ${Object.keys(namedKeys).join(', ')}`;
    }
    await this.page.keyboard.press(namedKeys[name]);
    return '';
  }

  // The page's button whose visible text is `label`, tapped on a touch
  // screen and clicked elsewhere; false if there is no such button. With
  // `reloads`, returns once the page it loads has loaded.
  async press(label, { reloads = false } = {}) {
    for (const button of await this.page.$$('button')) {
      const text = await button.evaluate((b) => b.textContent);
      if (text !== label) continue;
      const touch = await this.page.evaluate(() => matchMedia('(pointer: coarse)').matches);
      const loaded = reloads ? this.page.waitForNavigation({ waitUntil: 'load' }) : null;
      if (touch) await button.tap();
      else await button.click();
      await loaded;
      return true;
    }
    return false;
  }

  // A drag across the canvas from its centre by (dx, dy) CSS pixels, in
  // eight moves: with one finger if `touch`, else with the mouse's button.
  async drag(dx, dy, touch) {
    const box = await (await this.page.$('#canvas')).boundingBox();
    const x = Math.round(box.x + box.width / 2);
    const y = Math.round(box.y + box.height / 2);
    const moves = 8;
    const at = (i) => [x + Math.round((dx * i) / moves), y + Math.round((dy * i) / moves)];
    if (touch) {
      const finger = this.page.touchscreen;
      await finger.touchStart(x, y);
      for (let i = 1; i <= moves; i++) await finger.touchMove(...at(i));
      await finger.touchEnd();
    } else {
      const mouse = this.page.mouse;
      await mouse.move(x, y);
      await mouse.down();
      for (let i = 1; i <= moves; i++) await mouse.move(...at(i));
      await mouse.up();
    }
  }

  // What the page shows beside the canvas: how many key buttons it has and
  // how many of them are disabled; whether the canvas lies wholly inside the
  // viewport, and the page's scroll offset; and the line marked as the
  // first error's beside each text area of the editor (0 for none).
  look() {
    return this.page.evaluate(() => {
      const keys = [...document.querySelectorAll('button[data-key]')];
      const box = document.getElementById('canvas').getBoundingClientRect();
      const marks = {};
      for (const label of document.querySelectorAll('#editor label')) {
        const numbers = label.control.parentElement.querySelector('pre');
        const marked = [...numbers.children].filter((line) => line.classList.contains('error'));
        marks[label.textContent] = marked.length === 1 ? Number(marked[0].textContent) : marked.length && -1;
      }
      return {
        keyButtons: keys.length,
        disabledKeyButtons: keys.filter((b) => b.disabled).length,
        canvasInView: box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth,
        scrollY,
        marks,
      };
    });
  }

  // Replaces the text of the editor's text area labelled `name`, as typing
  // would (an input event follows); false if there is no such text area.
  edit(name, text) {
    return this.page.evaluate((n, t) => {
      const label = [...document.querySelectorAll('label')].find((l) => l.textContent === n);
      const area = label?.control;
      if (!(area instanceof HTMLTextAreaElement)) return false;
      area.value = t;
      area.dispatchEvent(new Event('input', { bubbles: true }));
      return true;
    }, name, text);
  }

  // The editor's texts by their labels.
  editorTexts() {
    return this.page.evaluate(() => Object.fromEntries([...document.querySelectorAll('label')]
      .filter((l) => l.control instanceof HTMLTextAreaElement)
      .map((l) => [l.textContent, l.control.value])));
  }

  // The window's size change as a window manager makes it: the canvas's box
  // takes the size in device pixels, and the page passes it on to the
  // viewer's reshape callback. True once the drawing buffer has it.
  async resize(width, height) {
    const sized = await this.page.evaluate((w, h) => {
      const screen = document.getElementById('canvas').parentElement;
      screen.style.width = `${w / devicePixelRatio}px`;
      screen.style.height = `${h / devicePixelRatio}px`;
      screen.style.maxWidth = 'none';
      return true;
    }, width, height);
    if (!sized) return false;
    try {
      await this.page.waitForFunction((w, h) => {
        const c = document.getElementById('canvas');
        return c.width === w && c.height === h;
      }, { polling: 'raf', timeout: 5000 }, width, height);
    } catch {
      return false;
    }
    return true;
  }

  // The canvas: its drawing buffer, its box in CSS pixels and in device
  // pixels, and the page's width beside the viewport's (CSS pixels).
  canvasSize() {
    return this.page.evaluate(() => {
      const c = document.getElementById('canvas');
      const box = c.getBoundingClientRect();
      return {
        width: c.width,
        height: c.height,
        cssWidth: box.width,
        cssHeight: box.height,
        boxWidth: Math.round(box.width * devicePixelRatio),
        boxHeight: Math.round(box.height * devicePixelRatio),
        left: box.left,
        right: box.right,
        pageWidth: document.documentElement.scrollWidth,
        viewportWidth: window.innerWidth,
      };
    });
  }

  // The canvas as the page shows it, as PNG bytes in device pixels.
  async grab() {
    const canvas = await this.page.$('#canvas');
    return Buffer.from(await canvas.screenshot({ type: 'png' }));
  }
}
