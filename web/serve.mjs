// A static server for the browser build: the files of one flat folder on
// 127.0.0.1, with the shader files optionally taken from another folder.
//
//   node web/serve.mjs [--root DIR] [--port N]
//
// As a module, serve() is what the tests and the benchmarks use.
import { createServer, STATUS_CODES } from 'node:http';
import { constants } from 'node:fs';
import { open, realpath, stat } from 'node:fs/promises';
import { join, extname, resolve, sep } from 'node:path';
import { pipeline } from 'node:stream/promises';
import { parseArgs, promisify } from 'node:util';
import { fileURLToPath } from 'node:url';
import { brotliCompress, gzip, constants as zlib } from 'node:zlib';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.glsl': 'text/plain; charset=utf-8',
};

// Non-blocking, so that opening a FIFO without a writer returns at once
// instead of holding one of libuv's few file threads; not following a final
// link, so that the file opened is the real path checked. Windows has neither.
const openFlags = constants.O_RDONLY | (constants.O_NONBLOCK ?? 0) | (constants.O_NOFOLLOW ?? 0);

function fail(response, status, headers = {}) {
  const body = `${status} ${STATUS_CODES[status]}\n`;
  response.writeHead(status, {
    'Content-Type': 'text/plain; charset=utf-8',
    'Content-Length': Buffer.byteLength(body),
    ...headers,
  });
  response.end(body);
}

// The decoded path of an origin-form ("/a?b") or absolute-form
// ("http://host/a") request target, or null if it is neither or its escapes
// are malformed. Nothing is normalised: "/x/../y" stays as it is.
function requestPath(target) {
  const path = target.replace(/^[a-z][a-z\d+.-]*:\/\/[^/?#]*/i, '').split('?')[0] || '/';
  if (!path.startsWith('/')) return null;
  try {
    return decodeURIComponent(path);
  } catch {
    return null;
  }
}

// The open file `name` (with its stat and real path) if its real path lies
// inside the real folder `dir` and it is a regular file (a FIFO would never
// end, a device never stop), else null.
async function openInside(dir, name) {
  let real;
  try {
    real = await realpath(join(dir, name));
  } catch {
    return null;
  }
  if (!real.startsWith(dir.endsWith(sep) ? dir : dir + sep)) return null;
  let handle = null;
  try {
    handle = await open(real, openFlags);
    const info = await handle.stat({ bigint: true });
    if (info.isFile()) return { handle, info, real };
  } catch {
    // Gone, unreadable or a link swapped in since realpath: not served.
  }
  await handle?.close();
  return null;
}

// Caching: every file is asked for again on every load (no-cache), and an
// unchanged one costs a 304 by its ETag. The names carry no version, so a
// longer life would show a stale viewer after a rebuild, or a stale shader
// after an edit on the server, until the cache let it go.
function cacheHeaders() {
  return { 'Cache-Control': 'no-cache' };
}

// Compression: the page's text, scripts and wasm shrink to a third or less,
// which on a slow link is most of the load. Brotli where the client takes
// it, else gzip, for files of a kilobyte or more; each version of a file
// (by its real path and ETag) is compressed once and kept, a few at a time,
// for this process's servers.
const compressible = new Set(['.html', '.js', '.mjs', '.wasm', '.css', '.glsl']);
// Below a kilobyte the saving is a few hundred bytes at most.
const smallestCompressed = 1024;
const largestCompressed = 8 * 1024 * 1024;
// Brotli at its best (11) up to a size that takes it a fraction of a second,
// once per version: a page that holds its program comes 8% smaller than at 9
// (60 ms of compression once, for 2.3 KB less on every load). Larger files
// at 9, whose compression the first request for them waits for.
const bestBrotliUpTo = 256 * 1024;
const encodings = {
  br: {
    compress: promisify(brotliCompress),
    options: (size) => ({
      params: {
        [zlib.BROTLI_PARAM_QUALITY]: size <= bestBrotliUpTo ? 11 : 9,
        [zlib.BROTLI_PARAM_SIZE_HINT]: size,
      },
    }),
  },
  gzip: { compress: promisify(gzip), options: () => ({ level: 9 }) },
};
const compressedFiles = new Map();
const keptCompressed = 32;

// The encoding to send from an Accept-Encoding header, or null for none.
function chooseEncoding(accept, type, size) {
  if (!accept || !compressible.has(type) || size < smallestCompressed || size > largestCompressed) return null;
  const weights = new Map();
  for (const part of accept.split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    weights.set(name, q === undefined ? 1 : Number(q.slice(2)));
  }
  const accepted = (name) => (weights.get(name) ?? weights.get('*') ?? 0) > 0;
  return ['br', 'gzip'].find(accepted) ?? null;
}

// The file's bytes compressed, or null if they are not the `size` bytes its
// stat gave (it changed meanwhile: sent as it is, by the stream below). The
// compression under way is kept, not only its result, so that requests for
// a file at once share one compression rather than each making its own.
function compressedBody(handle, key, size, encoding) {
  const cacheKey = `${key}\0${encoding}`;
  let body = compressedFiles.get(cacheKey);
  if (body === undefined) {
    body = handle.readFile().then((bytes) => (bytes.length === size
      ? encodings[encoding].compress(bytes, encodings[encoding].options(size)) : null));
    if (compressedFiles.size >= keptCompressed) compressedFiles.delete(compressedFiles.keys().next().value);
    compressedFiles.set(cacheKey, body);
    const forget = () => { if (compressedFiles.get(cacheKey) === body) compressedFiles.delete(cacheKey); };
    body.then((result) => { if (result === null) forget(); }, forget);
  }
  return body;
}

// Weak comparison, as If-None-Match asks for.
function matches(ifNoneMatch, etag) {
  if (ifNoneMatch.trim() === '*') return true;
  const plain = (tag) => tag.trim().replace(/^W\//, '');
  return ifNoneMatch.split(',').some((tag) => plain(tag) === plain(etag));
}

// The names of this machine that a request's Host may give, with or without
// a port. A page on another site whose name is made to point at 127.0.0.1
// (DNS rebinding) sends its own name, and is refused.
const localNames = new Set(['localhost', '127.0.0.1', '[::1]']);

// Whether an authority ("name" or "name:port") names this machine: true,
// false, or null if its port is no port (past 65535).
function isLocalAuthority(authority) {
  const match = /^(\[[^\]]*\]|[^:]*)(?::(\d+))?$/.exec(authority);
  if (match === null) return false;
  if (match[2] !== undefined && Number(match[2]) > 65535) return null;
  return localNames.has(match[1].toLowerCase());
}

// The status that refuses the request for the host it names, or 0 if it
// names this machine: its Host, and the authority of an absolute-form
// target, which takes the place of the Host. More than one Host, or a port
// that is no port, is a malformed request (400), as RFC 9112 has it; another
// machine's name is 421.
function hostRefusal(request) {
  const hosts = request.headersDistinct.host ?? [];
  if (hosts.length > 1) return 400;
  if (hosts.length === 0) return 421;
  const absolute = /^[a-z][a-z\d+.-]*:\/\/([^/?#]*)/i.exec(request.url);
  const named = [hosts[0], ...(absolute ? [absolute[1]] : [])].map(isLocalAuthority);
  if (named.includes(null)) return 400;
  return named.every(Boolean) ? 0 : 421;
}

async function answer(request, response, dirs) {
  const refusal = hostRefusal(request);
  if (refusal) {
    fail(response, refusal);
    return;
  }
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    // Any body is left unread, so the connection ends with the answer.
    fail(response, 405, { Allow: 'GET, HEAD', Connection: 'close' });
    return;
  }
  const path = requestPath(request.url);
  if (path === null) {
    fail(response, 400);
    return;
  }
  const name = path === '/' ? 'colorcube.html' : path.slice(1);
  // One flat folder: no sub-paths, no hidden files, only the known types.
  const type = types[extname(name)];
  const file = /^\w[\w.-]*$/.test(name) && type
    ? await openInside(extname(name) === '.glsl' ? dirs.shaders : dirs.root, name)
    : null;
  if (!file) {
    fail(response, 404);
    return;
  }
  const { handle, info, real } = file;
  const size = Number(info.size);
  const encoding = chooseEncoding(request.headers['accept-encoding'], extname(name), size);
  // Inode, size, and mtime and ctime in nanoseconds: a shader edited twice
  // within a second still gets a new tag, which Last-Modified's seconds would
  // not give, and a file rewritten in place with its old mtime put back (as
  // cp -p and touch -r do) does too, since no one can set the ctime. The
  // compressed copies are kept by this version.
  const version = [info.ino, info.size, info.mtimeNs, info.ctimeNs].map((n) => n.toString(36)).join('-');
  // Each coding is a representation of its own, with a tag of its own, so
  // that a tag names the one body it was sent with: a cache that kept the
  // gzip body is not told that it may show it to a request for Brotli. A
  // compressed body has the same content in other bytes: a weak tag.
  const tagOf = (coding) => (coding ? `W/"${version}-${coding}"` : `"${version}"`);
  const etag = tagOf(encoding);
  const headers = { ETag: etag, ...cacheHeaders(name) };
  if (compressible.has(extname(name))) headers.Vary = 'Accept-Encoding';
  const ifNoneMatch = request.headers['if-none-match'];
  if (ifNoneMatch !== undefined && matches(ifNoneMatch, etag)) {
    await handle.close();
    response.writeHead(304, headers).end();
    return;
  }
  const body = encoding ? await compressedBody(handle, `${real}\0${version}`, size, encoding) : null;
  if (body) {
    await handle.close();
    response.writeHead(200, {
      ...headers,
      'Content-Type': type,
      'Content-Encoding': encoding,
      'Content-Length': body.length,
      'X-Content-Type-Options': 'nosniff',
    });
    response.end(request.method === 'HEAD' ? undefined : body);
    return;
  }
  if (encoding) headers.ETag = tagOf(null);
  response.writeHead(200, {
    ...headers,
    'Content-Type': type,
    'Content-Length': size,
    'X-Content-Type-Options': 'nosniff',
  });
  if (request.method === 'HEAD' || size === 0) {
    await handle.close();
    response.end();
    return;
  }
  // Streamed, so that memory stays flat however large the file and however
  // slow the client; no more than the size announced, should the file grow.
  try {
    await pipeline(handle.createReadStream({ start: 0, end: size - 1 }), announced(size), response);
  } catch {
    // The client went away, or the file shrank: the connection is closed already.
  }
}

// Passes a file's bytes on, and fails if they come to fewer than the length
// announced (a file cut short while it is sent, such as a shader saved in
// place): the pipeline then ends the connection at once, where a normal end
// would leave it open, with the next response read as the rest of this body.
function announced(size) {
  return async function* checked(source) {
    let sent = 0;
    for await (const chunk of source) {
      sent += chunk.length;
      yield chunk;
    }
    if (sent < size) throw new Error(`the file gave ${sent} of ${size} bytes`);
  };
}

async function realFolder(dir) {
  try {
    const real = await realpath(dir);
    if ((await stat(real)).isDirectory()) return real;
  } catch {
    // Reported below.
  }
  throw new Error(`not a folder: ${dir}`);
}

// At most `max` connections are served at once. At the cap a new one ends
// an idle connection, the one idle longest: one that has answered its
// requests and has none in hand, or one that has sent none within `grace`
// ms of opening, so that a flood of idle connections cannot take every
// descriptor while a normal client waits to be accepted. A connection with a
// request in hand, or one just opened whose request is still on its way, is
// never ended, lest an answer be cut off mid-body or never given: when no
// connection is idle, the new one's request is answered 503 with Retry-After
// and the connection closed. Of those refused connections at most an eighth
// of `max` wait for their request at once (each holds a descriptor); past
// that, the one waiting longest is closed. Returns whether a connection is
// one of those refused (and marks it as having sent its request).
function capConnections(server, max, grace = 1000) {
  const refusedWaiting = Math.ceil(max / 8);
  // socket -> { requests: number in hand, answered: whether it has had one, since: when it last had none }
  const open = new Map();
  const refused = new Map(); // socket -> whether its request has come
  server.on('connection', (socket) => {
    if (open.size >= max) {
      const now = Date.now();
      let victim = null;
      let since = Infinity;
      for (const [other, state] of open) {
        const idle = state.requests === 0 && (state.answered || now - state.since >= grace);
        if (idle && state.since < since) [victim, since] = [other, state.since];
      }
      if (victim === null) {
        const waiting = [...refused].filter(([, requested]) => !requested);
        if (waiting.length >= refusedWaiting) {
          refused.delete(waiting[0][0]);
          waiting[0][0].destroy();
        }
        refused.set(socket, false);
        socket.once('close', () => refused.delete(socket));
        return;
      }
      open.delete(victim);
      victim.destroy();
    }
    open.set(socket, { requests: 0, answered: false, since: Date.now() });
    socket.once('close', () => open.delete(socket));
  });
  server.on('request', (request, response) => {
    const state = open.get(request.socket);
    if (!state) return;
    state.requests++;
    response.once('close', () => {
      state.requests--;
      state.answered = true;
      state.since = Date.now();
    });
  });
  return (socket) => {
    if (!refused.has(socket)) return false;
    refused.set(socket, true);
    return true;
  };
}

// Serves `root` (the pages and the programs) and the shader files (*.glsl) from
// `shaderDir` (default: root). Resolves to { url, close() } once listening;
// port 0 takes a free one. A client that has not sent its request headers
// within `headersTimeout` ms gets 408 and is disconnected; one that has
// taken no bytes of an answer (nor sent any) for `idleTimeout` ms is
// disconnected; at most `maxConnections` are served at once (past that,
// 503 Service Unavailable).
export async function serve({
  root, shaderDir = root, port = 0, host = '127.0.0.1', headersTimeout = 10000,
  idleTimeout = 10000, maxConnections = 128,
}) {
  const dirs = { root: await realFolder(root), shaders: await realFolder(shaderDir) };
  const server = createServer({
    headersTimeout,
    requestTimeout: 2 * headersTimeout,
    connectionsCheckingInterval: Math.min(1000, headersTimeout / 4),
  });
  // A socket with no traffic either way for so long is destroyed, a client
  // that stopped reading an answer among them.
  server.setTimeout(idleTimeout);
  const overCap = capConnections(server, maxConnections);
  server.on('request', (request, response) => {
    if (overCap(request.socket)) {
      fail(response, 503, { 'Retry-After': '1', Connection: 'close' });
      return;
    }
    answer(request, response, dirs).catch(() => {
      if (!response.headersSent) fail(response, 500);
      else response.destroy();
    });
  });
  return new Promise((resolvePromise, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      const { port: actual } = server.address();
      resolvePromise({
        url: `http://${host}:${actual}/`,
        close: () => new Promise((done) => {
          server.closeAllConnections?.();
          server.close(() => done());
        }),
      });
    });
  });
}

const usage = 'usage: node web/serve.mjs [--root DIR] [--port N]';

// Exits with status 2 and the usage line on anything but the two options
// with proper values.
function options(args) {
  const refuse = (message) => {
    console.error(`serve.mjs: ${message}\n${usage}`);
    process.exit(2);
  };
  let values;
  try {
    ({ values } = parseArgs({
      args,
      options: {
        root: { type: 'string', default: '.' },
        port: { type: 'string', default: '8080' },
        help: { type: 'boolean', short: 'h' },
      },
    }));
  } catch (error) {
    refuse(error.message);
  }
  if (values.help) {
    console.log(usage);
    process.exit(0);
  }
  // Digits only: Number() would take ' ' as 0 and 1e4 as 10000.
  const port = /^\d{1,5}$/.test(values.port) ? Number(values.port) : NaN;
  if (!(port <= 65535)) refuse(`not a port number (0 to 65535): '${values.port}'`);
  return { root: resolve(values.root), port };
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const { root, port } = options(process.argv.slice(2));
  try {
    const { url } = await serve({ root, port });
    console.log(`Serving ${root} at ${url}colorcube.html (Ctrl-C stops)`);
  } catch (error) {
    console.error(error.code
      ? `serve.mjs: cannot listen on 127.0.0.1:${port}: ${error.message}`
      : `serve.mjs: --root: ${error.message}`);
    process.exit(1);
  }
}
