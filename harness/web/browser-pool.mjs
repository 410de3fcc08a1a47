// The run's pool of browsers, which the browser cases take one at a time
// (leaseBrowser in browser.mjs) instead of starting one each: started by one
// ctest fixture's set-up and ended by its clean-up.
//   node harness/web/browser-pool.mjs start DIR ENGINE  start the pool's
//        browsers of ENGINE in DIR/ENGINE, in a process of their own, and
//        return once they listen
//   node harness/web/browser-pool.mjs stop DIR ENGINE   end them
// The pool's process ends them too when the process that ran `start` (ctest)
// ends, so that a stopped run leaves no browser or Xvfb behind.
import { spawn } from 'node:child_process';
import { availableParallelism } from 'node:os';
import { mkdir, mkdtemp, readFile, rename, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { engines, isAlive, launchChromium, launchFirefox, startXvfb } from './browser.mjs';

const [command, pool, engine, watched] = process.argv.slice(2);
if (!['start', 'stop', 'serve'].includes(command) || !pool || !engines.includes(engine)) {
  console.error(`usage: node harness/web/browser-pool.mjs start|stop DIR ${engines.join('|')}`);
  process.exit(2);
}
const dir = join(pool, engine);
const pidFile = join(dir, 'pid');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

if (command === 'start') {
  await stopPool();
  await mkdir(dir, { recursive: true });
  const log = join(dir, 'log');
  await writeFile(log, '');
  // Detached, so that ctest does not wait for it; it watches ctest instead.
  const server = spawn(process.execPath, [fileURLToPath(import.meta.url), 'serve', pool, engine, String(process.ppid)],
    { detached: true, stdio: 'ignore' });
  server.unref();
  for (;;) {
    const said = await readFile(log, 'utf8').catch(() => '');
    if (said.startsWith('ready')) process.exit(0);
    if (said || !isAlive(server.pid)) {
      console.error(`the ${engine} pool did not start: ${said}`);
      await stopPool();
      process.exit(1);
    }
    await sleep(100);
  }
} else if (command === 'stop') {
  await stopPool();
} else {
  await serve(Number(watched));
}

// Ends the pool's process, if one runs, and removes its folder.
async function stopPool() {
  const pid = Number(await readFile(pidFile, 'utf8').catch(() => ''));
  if (pid && isAlive(pid)) {
    process.kill(pid, 'SIGTERM');
    for (let i = 0; i < 200 && isAlive(pid); i++) await sleep(50);
    if (isAlive(pid)) process.kill(pid, 'SIGKILL');
  }
  await rm(dir, { recursive: true, force: true });
}

async function serve(watchedPid) {
  await writeFile(pidFile, `${process.pid}\n`);
  const log = join(dir, 'log');
  const profiles = await mkdtemp(join(dir, 'profiles-'));
  const browsers = [];
  let xvfb = null;
  let ending = false;
  // Ends the browsers and Xvfb; the folder goes too unless it tells why the
  // pool did not start.
  const end = async (why = null) => {
    if (ending) return;
    ending = true;
    // A Firefox the pool let go of is ended through its process.
    await Promise.all(browsers.map((b) => (engine === 'firefox' ? endProcess(b.process()) : b.close().catch(() => {}))));
    xvfb?.stop();
    if (why) await writeFile(log, `${why}\n`);
    else await rm(dir, { recursive: true, force: true });
    process.exit(0);
  };
  process.on('SIGTERM', () => end());
  process.on('SIGINT', () => end());
  setInterval(() => { if (!isAlive(watchedPid)) end(); }, 1000);
  try {
    // As many as ctest runs cases at once: each case takes two processors.
    const count = Math.max(1, Math.floor(availableParallelism() / 2));
    if (engine === 'firefox') xvfb = await startXvfb();
    for (let i = 0; i < count; i++) {
      const profile = join(profiles, String(i));
      const browser = await (engine === 'firefox'
        ? launchFirefox({ profile, display: xvfb.display })
        : launchChromium({ profile, pipe: false }));
      browsers.push(browser);
      await writeFile(join(dir, `${i}.endpoint.new`), `${browser.wsEndpoint()}\n`);
      // Firefox takes one client at a time: the pool lets go of it.
      if (engine === 'firefox') await browser.disconnect();
      await rename(join(dir, `${i}.endpoint.new`), join(dir, `${i}.endpoint`));
    }
    await writeFile(log, 'ready\n');
  } catch (error) {
    await end(error.message || String(error));
  }
}

// SIGTERM, and SIGKILL if it has not ended within 10 s.
function endProcess(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const late = setTimeout(() => child.kill('SIGKILL'), 10000);
    child.once('exit', () => { clearTimeout(late); resolve(); });
    child.kill('SIGTERM');
  });
}
