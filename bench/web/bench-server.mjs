// Memory of the page's static server under parallel requests: its peak
// resident size (VmHWM, so Linux only) while slow clients download a large
// file, and while many clients fetch the page's own files at once. Each run
// has a fresh server process of its own.
//
//   node bench/web/bench-server.mjs BUILD_WEB_DIR [SERVER_SCRIPT]
//
// SERVER_SCRIPT (default: web/serve.mjs) takes --root and --port
// and prints its URL; another version of it can be measured the same way.
// It prints; it does not judge.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtemp, readFile, rm, truncate, writeFile } from 'node:fs/promises';
import { Agent, get as httpGet } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const [dir, script = fileURLToPath(new URL('../../web/serve.mjs', import.meta.url))] = process.argv.slice(2);
if (!dir) {
  console.error('usage: node bench/web/bench-server.mjs BUILD_WEB_DIR [SERVER_SCRIPT]');
  process.exit(2);
}
const MiB = 1024 * 1024;

async function startServer(root) {
  const child = spawn(process.execPath, [script, '--root', root, '--port', '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  for await (const chunk of child.stdout) {
    out += chunk;
    const url = out.match(/http:\/\/[\d.]+:\d+\//);
    if (url) return { child, url: new URL(url[0]) };
  }
  throw new Error(`${script} printed no URL`);
}

async function memory(pid) {
  const status = await readFile(`/proc/${pid}/status`, 'utf8');
  const kib = (field) => Number(status.match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'))[1]);
  return { rss: kib('VmRSS') / 1024, peak: kib('VmHWM') / 1024 };
}

// One GET over a raw socket, read no faster than `rate` bytes a second;
// resolves to the bytes received, headers included.
function slowGet(url, path, rate) {
  return new Promise((resolve, reject) => {
    const socket = connect(Number(url.port), url.hostname);
    const start = performance.now();
    let received = 0;
    socket.on('data', (chunk) => {
      received += chunk.length;
      const ahead = (received / rate) * 1000 - (performance.now() - start);
      if (ahead > 1) {
        socket.pause();
        setTimeout(() => socket.resume(), ahead);
      }
    });
    socket.on('error', reject);
    socket.on('close', () => resolve(received));
    socket.write(`GET /${path} HTTP/1.1\r\nHost: ${url.host}\r\nConnection: close\r\n\r\n`);
  });
}

async function measure(what, root, load) {
  const { child, url } = await startServer(root);
  try {
    const idle = await memory(child.pid);
    const start = performance.now();
    await load(url);
    const seconds = (performance.now() - start) / 1000;
    const { peak } = await memory(child.pid);
    console.log(`${what}: peak RSS ${peak.toFixed(0)} MiB (${idle.rss.toFixed(0)} MiB at rest), ` +
      `${seconds.toFixed(1)} s`);
  } finally {
    child.kill();
    await once(child, 'exit');
  }
}

console.log(`server: ${script}`);

const big = await mkdtemp(join(tmpdir(), 'colorcube-bench-server-'));
try {
  const size = 64 * MiB;
  await writeFile(join(big, 'big.data'), '');
  await truncate(join(big, 'big.data'), size);
  const clients = 30;
  const rate = 16 * MiB;
  await measure(`${clients} parallel GETs of a 64 MiB file, each client reading 16 MiB/s`, big, async (url) => {
    const got = await Promise.all(Array.from({ length: clients }, () => slowGet(url, 'big.data', rate)));
    const short = got.filter((n) => n < size).length;
    if (short) throw new Error(`${short} of ${clients} downloads ended short`);
  });
} finally {
  await rm(big, { recursive: true, force: true });
}

// The requests all at once over fewer connections than the server serves at
// once (128): past that it would answer 503 to a connection opened while all
// the others have a request on its way. Compressed, as a browser asks.
// The page's files: the page, which holds its script and program, and the
// shader files it fetches beside it.
const files = ['colorcube.html', 'vshader42.glsl', 'fshader42.glsl'];
const requests = 1000;
const connections = 100;
const agent = new Agent({ keepAlive: true, maxSockets: connections });
const get = (url) => new Promise((resolve, reject) => {
  httpGet(url, { agent, headers: { 'Accept-Encoding': 'gzip, deflate, br' } }, (response) => {
    response.resume();
    response.on('end', () => resolve(response.statusCode));
    response.on('error', reject);
  }).on('error', reject);
});
await measure(`${requests} parallel GETs of the page's ${files.length} files over ${connections} connections`, dir, async (url) => {
  const answers = await Promise.all(Array.from({ length: requests }, (_, i) => get(new URL(files[i % files.length], url))));
  const failed = answers.filter((status) => status !== 200).length;
  if (failed) throw new Error(`${failed} of ${requests} requests failed`);
});
