// The browser backend's helper process: one viewer page in a browser, driven
// by requests on standard input and replies on standard output, one JSON
// object a line. Every request carries an id that its reply repeats, so a
// reply that comes after its asker gave up is never taken for the next one's.
// Replies are flat: { id, ok: true, ...fields } or { id, ok: false, error }.
//
//   start  pageDir shaderDir [page scale width height touch]  serve and open the page
//                         (page: its file name, colorcube.html if not given)
//          or url [shaders]  open a page served elsewhere (shaders: { name:
//                         text or null }, answered in place of those files)
//   open   timeoutMs      wait for the first frame
//   resize width height   give the canvas this size in device pixels
//   key    code           type one character
//   namedKey name         press and release the key of this X name (Left, F1, Page_Up)
//   press  label [reloads]  tap or click the page's button with this text
//                         (reloads: and wait for the page that it loads)
//   edit   name text      put this text in the editor's text area for that file
//   drag   dx dy touch    drag across the canvas from its centre by so many CSS
//                         pixels, with a finger if touch, else the mouse
//   look                  -> keyButtons, disabledKeyButtons, canvasInView (whether
//                            it lies wholly in the viewport), scrollY, and per
//                            text area "mark:NAME": the line marked as the first
//                            error's (0: none; -1: more than one)
//   settle                wait until drawn frames show
//   grab                  -> png (base64), draws: the frames drawn before it was taken
//   drawn  after timeoutMs  wait until more than `after` frames are drawn and
//                         show, or for the timeout -> draws
//   state                 -> viewer (loading, running, ended, stopped, unavailable), status, text
//   title                 -> title: the page's
//   exit   timeoutMs      wait for the end -> as state, or an error if it still runs
//   stderr                -> text: the page's standard error panel
//   draws                 -> draws: frames drawn so far
//   size                  -> the canvas: width, height (its drawing buffer),
//                            boxWidth, boxHeight (its box in device pixels), ...
//   complaints            -> text: console errors and failed loads, one a line
//   stop                  close everything, reply, and exit
//
// End of input stops too, so a test that dies leaves no browser behind.
import { createInterface } from 'node:readline';
import { Viewer } from './browser.mjs';
import { replyLine } from './reply-line.mjs';

let viewer = null;

const handlers = {
  async start({ pageDir, shaderDir, page, scale, width, height, touch, url, shaders }) {
    if (viewer) throw new Error('already started');
    const device = {};
    if (scale) device.scale = scale;
    if (width) device.width = width;
    if (height) device.height = height;
    if (touch) device.touch = true;
    viewer = await Viewer.start({ pageDir, shaderDir, page, device, url, shaders });
    if (await viewer.noWebGL2()) throw new Error(await viewer.statusText());
    return { engine: viewer.engine };
  },
  async open({ timeoutMs }) {
    if (!(await viewer.waitDraws(1, timeoutMs))) {
      throw new Error(`no frame within ${timeoutMs} ms; the page says: ${await viewer.statusText()}`);
    }
    return {};
  },
  async resize({ width, height }) {
    if ((await viewer.state()).viewer !== 'running') throw new Error('the viewer is not running');
    if (!(await viewer.resize(width, height))) throw new Error('the canvas kept its size');
    return {};
  },
  async key({ code }) {
    if (!(await viewer.sendKey(code))) throw new Error(`no key types code ${code}`);
    return {};
  },
  async namedKey({ name }) {
    const why = await viewer.sendNamedKey(name);
    if (why) throw new Error(why);
    return {};
  },
  async press({ label, reloads }) {
    if (!(await viewer.press(label, { reloads }))) throw new Error(`no button reads "${label}"`);
    return {};
  },
  async edit({ name, text }) {
    if (!(await viewer.edit(name, text))) throw new Error(`no text area is labelled ${name}`);
    return {};
  },
  async drag({ dx, dy, touch }) {
    await viewer.drag(dx, dy, Boolean(touch));
    return {};
  },
  async look() {
    const { marks, ...rest } = await viewer.look();
    return { ...rest, ...Object.fromEntries(Object.entries(marks).map(([name, line]) => [`mark:${name}`, line])) };
  },
  async settle() {
    await viewer.settle();
    return {};
  },
  async grab() {
    // Counted first: a frame drawn while the picture is taken is one the
    // next wait for a frame need not wait for.
    const draws = await viewer.draws();
    return { png: (await viewer.grab()).toString('base64'), draws };
  },
  async drawn({ after, timeoutMs }) {
    await viewer.waitDraws(after + 1, timeoutMs, { ended: false });
    return { draws: await viewer.draws() };
  },
  async state() { return viewer.state(); },
  async title() { return { title: await viewer.title() }; },
  async exit({ timeoutMs }) {
    const state = await viewer.waitExit(timeoutMs);
    if (!state) throw new Error('still running');
    return state;
  },
  async stderr() { return { text: await viewer.stderrText() }; },
  async draws() { return { draws: await viewer.draws() }; },
  async size() { return viewer.canvasSize(); },
  async complaints() { return { text: viewer.complaints.join('\n') }; },
};

const reply = (object) => process.stdout.write(replyLine(object));

const lines = createInterface({ input: process.stdin, terminal: false });
for await (const line of lines) {
  let request = null;
  try {
    request = JSON.parse(line);
  } catch {
    reply({ id: null, ok: false, error: `not a JSON request: ${line}` });
    continue;
  }
  const { id, op } = request;
  if (op === 'stop') {
    if (viewer) await viewer.stop();
    viewer = null;
    reply({ id, ok: true });
    process.exit(0);
  }
  try {
    const handler = Object.hasOwn(handlers, op) ? handlers[op] : null;
    if (!handler) throw new Error(`unknown request: ${op}`);
    if (op !== 'start' && !viewer) throw new Error('not started');
    reply({ ...(await handler(request)), id, ok: true });
  } catch (error) {
    reply({ id, ok: false, error: error.message });
  }
}
if (viewer) await viewer.stop();
process.exit(0);
