// The browser backend's helper process: one viewer page in headless
// Chromium, driven by a line protocol on standard input and output, one
// reply line per request line. Fields are separated by tabs.
//
//   start PAGE_DIR SHADER_DIR  serve and open the page     -> ok | error TEXT
//   open TIMEOUT_MS            wait for the first frame     -> ok | error TEXT
//   resize W H                 give the canvas this size    -> ok | error TEXT
//   key CODE                   type one character           -> ok | error TEXT
//   settle                     wait until drawn frames show -> ok
//   grab                       the canvas as a PNG          -> ok BASE64
//   state                      -> ok running | ok ended STATUS | ok stopped TEXT
//   exit TIMEOUT_MS            wait for the end -> as state, or error if it still runs
//   stderr                     the page's stderr panel      -> ok BASE64
//   status                     the page's status line       -> ok BASE64
//   draws                      frames drawn so far          -> ok N
//   stop                       close everything             -> ok (then exits)
//
// End of input stops too, so a test that dies leaves no browser behind.
import { createInterface } from 'node:readline';
import { Viewer } from './browser.mjs';

let viewer = null;

const handlers = {
  async start(pageDir, shaderDir) {
    if (viewer) throw new Error('already started');
    viewer = await Viewer.start({ pageDir, shaderDir });
    if (await viewer.noWebGL2()) throw new Error(await viewer.statusText());
    return '';
  },
  async open(timeoutMs) {
    if (!(await viewer.waitDraws(1, Number(timeoutMs)))) {
      throw new Error(`no frame within ${timeoutMs} ms; the page says: ${await viewer.statusText()}`);
    }
    return '';
  },
  async resize(w, h) {
    if (!(await viewer.state()).running) throw new Error('the viewer has ended');
    if (!(await viewer.resize(Number(w), Number(h)))) throw new Error('the canvas kept its size');
    return '';
  },
  async key(code) {
    if (!(await viewer.sendKey(Number(code)))) throw new Error(`no key types code ${code}`);
    return '';
  },
  async settle() {
    await viewer.settle();
    return '';
  },
  async grab() { return (await viewer.grab()).toString('base64'); },
  async state() {
    const s = await viewer.state();
    if (s.running) return 'running';
    return s.status === null ? `stopped\t${s.text}` : `ended\t${s.status}`;
  },
  async exit(timeoutMs) {
    if (!(await viewer.waitExit(Number(timeoutMs)))) throw new Error('still running');
    return handlers.state();
  },
  async stderr() { return Buffer.from(await viewer.stderrText()).toString('base64'); },
  async status() { return Buffer.from(await viewer.statusText()).toString('base64'); },
  async draws() { return String(await viewer.draws()); },
};

async function stop() {
  if (viewer) await viewer.stop();
  viewer = null;
}

const reply = (line) => process.stdout.write(line.replace(/[\r\n]+/g, ' ') + '\n');

const lines = createInterface({ input: process.stdin, terminal: false });
for await (const line of lines) {
  const [command, ...args] = line.split('\t');
  if (command === 'stop') break;
  const handler = handlers[command];
  try {
    if (!handler) throw new Error(`unknown request: ${command}`);
    if (command !== 'start' && !viewer) throw new Error('not started');
    const payload = await handler(...args);
    reply(payload ? `ok\t${payload}` : 'ok');
  } catch (error) {
    reply(`error\t${error.message}`);
  }
}
await stop();
reply('ok');
process.exit(0);
