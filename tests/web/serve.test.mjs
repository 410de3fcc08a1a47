// The page's static server (web/serve.mjs) on a fixture folder: what it
// serves, what it refuses, and that no request, however bad, stops it
// answering the next. Bad requests go over raw sockets, since fetch would
// clean them up before sending.
//
//   node --test tests/web/serve.test.mjs
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, mkdir, writeFile, symlink, rm, truncate } from 'node:fs/promises';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
import { serve } from '../../web/serve.mjs';

const script = fileURLToPath(new URL('../../web/serve.mjs', import.meta.url));
const patience = 5000;
const big = 64 << 20;
// Still more than the sockets hold, and quick to read whole.
const downloadSize = 16 << 20;
// Large enough to be worth compressing.
const bigScript = Array.from({ length: 400 }, (_, i) => `var line${i} = ${i};\n`).join('');
let base;
let served;

// root/ is served, shaders/ gives the shader files, outside/ must stay out of reach.
before(async () => {
  base = await mkdtemp(join(tmpdir(), 'colorcube-serve-'));
  const root = join(base, 'root');
  const shaders = join(base, 'shaders');
  for (const dir of [root, shaders, join(base, 'outside'), join(root, 'sub'), join(root, 'dir.js')]) {
    await mkdir(dir, { recursive: true });
  }
  const files = {
    'root/colorcube.html': '<title>fixture</title>\n',
    'root/page.js': 'page\n',
    'root/viewer.js': bigScript,
    'root/colorcube.wasm': Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]),
    'root/.hidden.js': 'hidden\n',
    'root/Makefile': 'all:\n',
    'root/sub/page.js': 'sub\n',
    'outside/secret.js': 'secret\n',
    'shaders/vshader42.glsl': 'shader from its own folder\n',
  };
  for (const [name, content] of Object.entries(files)) await writeFile(join(base, name), content);
  await symlink('../outside/secret.js', join(root, 'outside-link.js'));
  await symlink('page.js', join(root, 'inside-link.js'));
  // Larger than what the sockets between server and client hold: a client
  // that stops reading holds the answer up. Sparse, so it costs no disk.
  for (const [name, size] of [['shrinking.data', big], ['stall.data', big], ['download.data', downloadSize]]) {
    await writeFile(join(root, name), '');
    await truncate(join(root, name), size);
  }
  execFileSync('mkfifo', [join(shaders, 'fshader42.glsl')]);
  served = await serve({ root, shaderDir: shaders, headersTimeout: 1000 });
});

after(async () => {
  await served?.close();
  await rm(base, { recursive: true, force: true });
});

const port = () => new URL(served.url).port;

// Writes `bytes` on a new connection and resolves to the answer once the
// server ends the connection: { status, headers, body }.
function exchange(bytes, to = port()) {
  return new Promise((resolve, reject) => {
    const socket = connect(to, '127.0.0.1');
    const chunks = [];
    const timer = setTimeout(() => {
      socket.destroy();
      reject(new Error(`no complete answer within ${patience} ms`));
    }, patience);
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', () => {});
    socket.on('close', () => {
      clearTimeout(timer);
      const text = Buffer.concat(chunks).toString('latin1');
      const [head, ...rest] = text.split('\r\n\r\n');
      const [statusLine, ...lines] = head.split('\r\n');
      const headers = Object.fromEntries(lines.map((line) => {
        const colon = line.indexOf(':');
        return [line.slice(0, colon).toLowerCase(), line.slice(colon + 1).trim()];
      }));
      resolve({ status: Number(statusLine.split(' ')[1]), headers, body: rest.join('\r\n\r\n') });
    });
    socket.write(bytes, 'latin1');
  });
}

const get = (target, extra = '', method = 'GET') =>
  `${method} ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\n${extra}Connection: close\r\n\r\n`;
const getFrom = (host, target = '/page.js') =>
  `GET ${target} HTTP/1.1\r\nHost: ${host}\r\nConnection: close\r\n\r\n`;

// A connection that asks for `target` (and then `next`, pipelined, if given)
// and stops reading as soon as the answer starts. resume() reads on and
// resolves to all that came, once the server has ended the connection (or
// `bodySize` bytes of the body have come).
async function stalledClient(to, target, next = '') {
  const socket = connect(to, '127.0.0.1');
  const chunks = [];
  const started = new Promise((resolve) => socket.once('data', () => {
    socket.pause();
    resolve();
  }));
  socket.on('data', (chunk) => chunks.push(chunk));
  socket.on('error', () => {});
  const closed = new Promise((resolve) => socket.on('close', resolve));
  const keep = (path) => `GET ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n`;
  socket.write(keep(target) + (next ? keep(next) : ''));
  await started;
  return {
    async resume(within, bodySize = Infinity) {
      const bodyDone = new Promise((resolve) => {
        // The bytes counted as they come, the head found once.
        let headLength = -1;
        let received = 0;
        const check = (chunk) => {
          received += chunk?.length ?? 0;
          if (headLength < 0) {
            const split = Buffer.concat(chunks).indexOf('\r\n\r\n');
            if (split >= 0) headLength = split + 4;
          }
          if (headLength >= 0 && received - headLength >= bodySize) resolve(false);
        };
        received = chunks.reduce((sum, chunk) => sum + chunk.length, 0);
        check();
        socket.on('data', check);
      });
      socket.resume();
      const ended = await Promise.race([closed.then(() => true), bodyDone, sleep(within).then(() => false)]);
      socket.destroy();
      const text = Buffer.concat(chunks).toString('latin1');
      const split = text.indexOf('\r\n\r\n');
      return { ended, head: text.slice(0, split), body: text.slice(split + 4) };
    },
  };
}

// Asks on a new connection each time until the answer is not 503, waiting
// as long as its Retry-After says; the last answer.
async function askAgainWhenTold(bytes, to, tries = 4) {
  for (let i = 1; ; i++) {
    const answer = await exchange(bytes, to);
    if (answer.status !== 503 || i === tries) return answer;
    await sleep(1000 * Number(answer.headers['retry-after']));
  }
}

async function stillServes() {
  const response = await fetch(served.url + 'page.js', { signal: AbortSignal.timeout(patience) });
  assert.equal(response.status, 200);
  assert.equal(await response.text(), 'page\n');
}

describe('the static server refuses, then answers the next request', () => {
  const secret = () => encodeURIComponent(join(base, 'outside', 'secret.js'));
  // [what, request, status]; a function gives the request once the fixture exists.
  const cases = [
    ['a lone %', get('/%'), 400],
    ['a truncated escape', get('/%E0%A4%A'), 400],
    ['an escape that is not hex', get('/%zz.js'), 400],
    ['overlong UTF-8 dots', get('/%C0%AE%C0%AE%2Foutside%2Fsecret.js'), 400],
    ['a target that is not a path', get('*'), 400],
    ['a raw NUL', get('/page.js\0.html'), 400],
    ['a garbage request line', 'GARBAGE\r\n\r\n', 400],
    ['an unknown HTTP version', 'GET /page.js HTTP/9.9\r\nHost: 127.0.0.1\r\n\r\n', 400],
    ['../', get('/../outside/secret.js'), 404],
    ['%2e%2e%2f', get('/%2e%2e%2foutside%2fsecret.js'), 404],
    ['..%2F', get('/..%2Foutside%2Fsecret.js'), 404],
    ['%2E%2E/', get('/%2E%2E/outside/secret.js'), 404],
    ['backslashes', get('/..\\outside\\secret.js'), 404],
    ['%5C', get('/..%5Coutside%5Csecret.js'), 404],
    ['double encoding', get('/%252e%252e%252foutside%252fsecret.js'), 404],
    ['an encoded absolute path', () => get(`/${secret()}`), 404],
    ['an absolute path after a double slash', () => get(`/${secret().replaceAll('%2F', '/')}`), 404],
    ['../ in an absolute-form target', get('http://127.0.0.1/../outside/secret.js'), 404],
    ['/./', get('/./page.js'), 404],
    ['a sub-folder', get('/sub/page.js'), 404],
    ['a sub-folder, encoded', get('/sub%2Fpage.js'), 404],
    ['an escaped NUL', get('/page.js%00.html'), 404],
    ['a link to a file outside', get('/outside-link.js'), 404],
    ['a FIFO', get('/fshader42.glsl'), 404],
    ['a folder', get('/dir.js'), 404],
    ['a hidden file', get('/.hidden.js'), 404],
    ['a file of no known type', get('/Makefile'), 404],
    ['a missing file', get('/nothere.js'), 404],
    ['a 64 KiB path', get(`/${'a'.repeat(65536)}.js`), 431],
    ['a POST with a body', 'POST /page.js HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 11\r\n\r\nhello=world', 405],
    ['a PUT', get('/page.js', 'Content-Length: 0\r\n', 'PUT'), 405],
    ['OPTIONS *', get('*', '', 'OPTIONS'), 405],
    ['a DELETE', get('/page.js', '', 'DELETE'), 405],
    // Another site's name made to point at this machine: its pages must not read the files.
    ['a foreign Host', getFrom('rebound.example'), 421],
    ['a foreign Host with the port', () => getFrom(`rebound.example:${port()}`), 421],
    ['a local name inside a foreign one', getFrom('127.0.0.1.rebound.example'), 421],
    ['a local name with a foreign port part', getFrom('localhost:80@rebound.example'), 421],
    ['an empty Host', getFrom(''), 421],
    ['HTTP/1.0 without a Host', 'GET /page.js HTTP/1.0\r\n\r\n', 421],
    ['an absolute-form target on a foreign host', get('http://rebound.example/page.js'), 421],
    // One request, one host: more than one Host, or a port that is no port, is malformed.
    ['two Hosts, this machine first', get('/page.js', 'Host: rebound.example\r\n'), 400],
    ['two Hosts, this machine second', getFrom('rebound.example\r\nHost: 127.0.0.1'), 400],
    ['this machine twice as the Host', get('/page.js', 'Host: 127.0.0.1\r\n'), 400],
    ['a port past 65535', getFrom('127.0.0.1:99999'), 400],
    ['an absolute-form target with a port past 65535', get('http://127.0.0.1:65536/page.js'), 400],
  ];
  for (const [what, request, status] of cases) {
    test(`${what}: ${status}`, async () => {
      const answer = await exchange(typeof request === 'function' ? request() : request);
      assert.equal(answer.status, status);
      assert.doesNotMatch(answer.body, /secret|sub\n|hidden/);
      if (status === 405) assert.equal(answer.headers.allow, 'GET, HEAD');
      await stillServes();
    });
  }

  test('a FIFO asked for by more clients at once than node has file threads: 404 to each', async () => {
    const answers = await Promise.all(Array.from({ length: 12 }, () =>
      fetch(served.url + 'fshader42.glsl', { signal: AbortSignal.timeout(patience) })));
    assert.deepEqual(answers.map((a) => a.status), Array(12).fill(404));
    await stillServes();
  });

  test('a file cut short while it is sent: the connection ends at once, no next answer in the body', async () => {
    const file = join(base, 'root', 'shrinking.data');
    const client = await stalledClient(port(), '/shrinking.data', '/page.js');
    await truncate(file, 1 << 20);
    const { ended, head, body } = await client.resume(1000);
    assert.match(head, new RegExp(`^HTTP/1.1 200 .*\r\nContent-Length: ${big}\r\n`, 's'));
    assert.ok(ended, 'the connection was still open a second after the file was cut short');
    assert.ok(body.length < big, `${body.length} bytes of a body cut short`);
    assert.doesNotMatch(body, /HTTP\/1\.1/);
    await stillServes();
  });

  test('a client that stops reading: disconnected once it has taken nothing for the idle time', async () => {
    const strict = await serve({ root: join(base, 'root'), idleTimeout: 1000 });
    try {
      const client = await stalledClient(new URL(strict.url).port, '/stall.data');
      await sleep(3000);
      const { ended, body } = await client.resume(patience);
      assert.ok(ended && body.length < big, `${body.length} of ${big} bytes after the idle time`);
    } finally {
      await strict.close();
    }
    await stillServes();
  });

  test('a flood of idle connections beside a normal client, under a low descriptor limit: it is served, if need be when it asks again', async () => {
    // The server as the command starts it (its own cap), where 400 open
    // connections would take more descriptors than it has.
    const program = `const { serve } = await import(${JSON.stringify(pathToFileURL(script).href)});
      console.log((await serve({ root: process.argv[1] })).url);`;
    const child = spawn('sh', ['-c', 'ulimit -n 256 && exec "$0" --input-type=module -e "$1" "$2"',
      process.execPath, program, join(base, 'root')], { stdio: ['ignore', 'pipe', 'inherit'] });
    const flood = [];
    try {
      let out = '';
      for await (const chunk of child.stdout) {
        out += chunk;
        if (out.includes('\n')) break;
      }
      const to = new URL(out.trim()).port;
      for (let i = 0; i < 400; i++) {
        const socket = connect(to, '127.0.0.1');
        socket.on('error', () => {});
        flood.push(new Promise((resolve) => socket.once('connect', () => resolve(socket))));
      }
      await Promise.all(flood);
      // Asked to come back while the flood is new, it is served once it does.
      for (let i = 0; i < 5; i++) {
        const answer = await askAgainWhenTold(getFrom('127.0.0.1'), to);
        assert.deepEqual([answer.status, answer.body], [200, 'page\n']);
      }
    } finally {
      for (const socket of await Promise.all(flood)) socket.destroy();
      child.kill();
    }
  });

  test('at the cap with every connection downloading: the downloads go on to the end, a new client gets 503', async () => {
    const cap = 4;
    const capped = await serve({ root: join(base, 'root'), maxConnections: cap });
    try {
      const to = new URL(capped.url).port;
      const downloads = await Promise.all(Array.from({ length: cap }, () => stalledClient(to, '/download.data')));
      for (let i = 0; i < 2 * cap; i++) {
        const answer = await exchange(getFrom('127.0.0.1'), to);
        assert.deepEqual([answer.status, answer.headers['retry-after']], [503, '1']);
      }
      for (const download of downloads) {
        const { head, body } = await download.resume(patience, downloadSize);
        assert.match(head, new RegExp(`^HTTP/1.1 200 .*\r\nContent-Length: ${downloadSize}\r\n`, 's'));
        assert.equal(body.length, downloadSize);
      }
      // Now idle, they make way for a new client.
      const answer = await exchange(getFrom('127.0.0.1'), to);
      assert.deepEqual([answer.status, answer.body], [200, 'page\n']);
    } finally {
      await capped.close();
    }
  });

  test('clients that never finish their request: the others are served, they get 408', async () => {
    const idle = ['', 'GET /page.js HTTP/1.1\r\n', 'GET /page.js HTTP/1.1\r\nHost: 127.0.0.1\r\n', 'GET /pa']
      .map((start) => exchange(start));
    for (let i = 0; i < 20; i++) await stillServes();
    const answers = await Promise.all(idle);
    assert.deepEqual(answers.map((a) => a.status), Array(idle.length).fill(408));
    await stillServes();
  });
});

describe('the static server serves', () => {
  test('each name of this machine as the Host, with or without the port', async () => {
    for (const host of ['localhost', `localhost:${port()}`, 'LocalHost', '127.0.0.1', `127.0.0.1:${port()}`,
      '[::1]', `[::1]:${port()}`]) {
      const answer = await exchange(getFrom(host));
      assert.deepEqual([answer.status, answer.body], [200, 'page\n'], host);
    }
  });

  test('the page at /, each file with its type, the shaders from their own folder', async () => {
    const expect = [
      ['', 'text/html; charset=utf-8', '<title>fixture</title>\n'],
      ['colorcube.html?reload=1', 'text/html; charset=utf-8', '<title>fixture</title>\n'],
      ['page.js', 'text/javascript; charset=utf-8', 'page\n'],
      ['inside-link.js', 'text/javascript; charset=utf-8', 'page\n'],
      ['colorcube.wasm', 'application/wasm', '\0asm\x01\0\0\0'],
      ['vshader42.glsl', 'text/plain; charset=utf-8', 'shader from its own folder\n'],
    ];
    for (const [path, type, body] of expect) {
      const response = await fetch(served.url + path);
      assert.equal(response.status, 200, path);
      assert.equal(response.headers.get('content-type'), type, path);
      assert.equal(await response.text(), body, path);
    }
  });

  test('an absolute-form target, HEAD without a body, a bad Range ignored', async () => {
    const absolute = await exchange(get(`${served.url}page.js`));
    assert.deepEqual([absolute.status, absolute.body], [200, 'page\n']);
    const head = await exchange(get('/page.js', '', 'HEAD'));
    assert.deepEqual([head.status, head.headers['content-length'], head.body], [200, '5', '']);
    for (const range of ['bytes=oops', 'bytes=3-1', 'bytes=100-', 'lines=1-2']) {
      const ranged = await exchange(get('/page.js', `Range: ${range}\r\n`));
      assert.deepEqual([ranged.status, ranged.body], [200, 'page\n'], range);
    }
  });

  test('304 Not Modified to a reload with the ETag, the file again once it changed', async () => {
    const shader = join(base, 'shaders', 'vshader42.glsl');
    const url = served.url + 'vshader42.glsl';
    const first = await fetch(url);
    const etag = first.headers.get('etag');
    assert.match(etag, /^"[^"]+"$/);
    assert.equal(first.headers.get('cache-control'), 'no-cache');
    await first.text();
    for (const tag of [etag, `W/${etag}`, `"other", ${etag}`, '*']) {
      const again = await fetch(url, { headers: { 'If-None-Match': tag } });
      assert.deepEqual([again.status, await again.text(), again.headers.get('etag')], [304, '', etag], tag);
    }
    const head = await exchange(get('/vshader42.glsl', `If-None-Match: ${etag}\r\n`, 'HEAD'));
    assert.equal(head.status, 304);
    const other = await fetch(url, { headers: { 'If-None-Match': '"other"' } });
    assert.equal(other.status, 200);
    await other.text();

    // The same size, straight after: only the tag can tell.
    await writeFile(shader, 'shader from its own f0lder\n');
    const changed = await fetch(url, { headers: { 'If-None-Match': etag } });
    assert.equal(changed.status, 200);
    assert.equal(await changed.text(), 'shader from its own f0lder\n');
    assert.notEqual(changed.headers.get('etag'), etag);
  });

  test('compressed as the client accepts, each coding under a tag of its own', async () => {
    const decode = { br: brotliDecompressSync, gzip: gunzipSync, none: (bytes) => bytes };
    // [Accept-Encoding (null: none sent), the encoding sent]
    const cases = [
      [null, 'none'], ['gzip, deflate, br', 'br'], ['gzip', 'gzip'], ['br;q=0, gzip;q=0.5', 'gzip'],
      ['*', 'br'], ['gzip;q=0, br;q=0', 'none'], ['identity', 'none'], ['deflate', 'none'],
    ];
    const tags = {};
    for (const [accept, sent] of cases) {
      const answer = await exchange(get('/viewer.js', accept === null ? '' : `Accept-Encoding: ${accept}\r\n`));
      const encoding = answer.headers['content-encoding'] ?? 'none';
      const bytes = Buffer.from(answer.body, 'latin1');
      assert.equal(encoding, sent, accept);
      assert.equal(answer.headers.vary, 'Accept-Encoding', accept);
      assert.equal(Number(answer.headers['content-length']), bytes.length, accept);
      assert.equal(decode[encoding](bytes).toString(), bigScript, accept);
      if (sent !== 'none') assert.ok(bytes.length < bigScript.length / 3, `${accept}: ${bytes.length} bytes`);
      assert.match(answer.headers.etag, sent === 'none' ? /^"[^"]+"$/ : /^W\/"[^"]+"$/, accept);
      tags[sent] ??= answer.headers.etag;
      assert.equal(answer.headers.etag, tags[sent], `${accept}: one tag for each coding`);
    }
    assert.equal(new Set(Object.values(tags).map((tag) => tag.replace(/^W\//, ''))).size, 3, Object.values(tags).join(' '));
    // A tag revalidates only the body it came with: each coding's tag
    // against each coding that would be sent.
    const accepts = { none: '', br: 'Accept-Encoding: br\r\n', gzip: 'Accept-Encoding: gzip\r\n' };
    for (const [held, tag] of Object.entries(tags)) {
      for (const [wanted, accept] of Object.entries(accepts)) {
        const answer = await exchange(get('/viewer.js', `${accept}If-None-Match: "other", ${tag}\r\n`));
        const what = `${held}'s tag, ${wanted} wanted`;
        assert.equal(answer.status, held === wanted ? 304 : 200, what);
        assert.equal(answer.headers.etag, tags[wanted], what);
      }
    }
    const head = await exchange(get('/viewer.js', 'Accept-Encoding: br\r\n', 'HEAD'));
    assert.deepEqual([head.status, head.headers['content-encoding'], head.body], [200, 'br', '']);
    // A small file goes as it is.
    const small = await exchange(get('/page.js', 'Accept-Encoding: br\r\n'));
    assert.deepEqual([small.headers['content-encoding'], small.body], [undefined, 'page\n']);
  });

  test('a file rewritten in place with its old size and mtime put back: the new text in every coding', async () => {
    const file = join(base, 'root', 'rewritten.js');
    const stamp = join(base, 'stamp');
    const text = (letter) => bigScript.replaceAll('var', `${letter}ar`);
    await writeFile(file, text('v'));
    execFileSync('touch', ['-r', file, stamp]);
    const fetchAll = () => Promise.all(['', 'Accept-Encoding: br\r\n', 'Accept-Encoding: gzip\r\n']
      .map((accept) => exchange(get('/rewritten.js', accept))));
    const decode = (answer) => ({ br: brotliDecompressSync, gzip: gunzipSync }[answer.headers['content-encoding']]
      ?? ((bytes) => bytes))(Buffer.from(answer.body, 'latin1')).toString();
    const before = await fetchAll();
    assert.deepEqual(before.map(decode), Array(3).fill(text('v')));
    await writeFile(file, text('w'));
    execFileSync('touch', ['-r', stamp, file]);
    const after = await fetchAll();
    assert.deepEqual(after.map(decode), Array(3).fill(text('w')));
    after.forEach((answer, i) => assert.notEqual(answer.headers.etag, before[i].headers.etag));
  });

  test('2,000 requests, 50 at a time, each answered in full', async () => {
    const files = [['page.js', 'page\n'], ['', '<title>fixture</title>\n'], ['inside-link.js', 'page\n']];
    let next = 0;
    const wrong = [];
    const client = async () => {
      while (next < 2000) {
        const [path, body] = files[next++ % files.length];
        const response = await fetch(served.url + path, { signal: AbortSignal.timeout(4 * patience) });
        const text = await response.text();
        if (response.status !== 200 || text !== body) wrong.push(`${path}: ${response.status}`);
      }
    };
    await Promise.all(Array.from({ length: 50 }, client));
    assert.deepEqual(wrong, []);
  });
});

describe('node web/serve.mjs', () => {

  test('refuses bad options with a message, status 2 and the usage line; a root that is no folder with status 1', () => {
    const usage = /^usage: node web\/serve.mjs \[--root DIR\] \[--port N\]$/m;
    const cases = [
      [['--port', ' '], 2, /not a port number \(0 to 65535\): ' '/],
      [['--port', '1e4'], 2, /not a port number .*'1e4'/],
      [['--port', '80.5'], 2, /not a port number .*'80.5'/],
      [['--port', '0x50'], 2, /not a port number .*'0x50'/],
      [['--port', '65536'], 2, /not a port number .*'65536'/],
      [['--port=-1'], 2, /not a port number .*'-1'/],
      [['--port'], 2, /'--port <value>' argument missing/],
      [['--bogus'], 2, /Unknown option '--bogus'/],
      [['somewhere'], 2, /Unexpected argument 'somewhere'/],
      [['--root', join(base, 'nothere'), '--port', '0'], 1, /--root: not a folder: .*nothere/],
      [['--root', join(base, 'root', 'page.js'), '--port', '0'], 1, /--root: not a folder: .*page\.js/],
    ];
    for (const [args, status, message] of cases) {
      const run = spawnSync(process.execPath, [script, ...args], { encoding: 'utf8', timeout: patience });
      const what = args.join(' ');
      assert.equal(run.status, status, `${what}: ${run.stderr}`);
      assert.match(run.stderr, message, what);
      assert.doesNotMatch(run.stderr, /^\s+at /m, `${what}: a stack trace`);
      if (status === 2) assert.match(run.stderr, usage, what);
      assert.equal(run.stdout, '', what);
    }
  });

  test('serves its --root on the --port it is given', async () => {
    const free = await serve({ root: base });
    const port = new URL(free.url).port;
    await free.close();
    const child = spawn(process.execPath, [script, '--root', join(base, 'root'), '--port', port],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    try {
      let out = '';
      for await (const chunk of child.stdout) {
        out += chunk;
        if (out.includes('\n')) break;
      }
      assert.equal(out, `Serving ${join(base, 'root')} at http://127.0.0.1:${port}/colorcube.html (Ctrl-C stops)\n`);
      const page = await fetch(`http://127.0.0.1:${port}/`);
      assert.equal(await page.text(), '<title>fixture</title>\n');
    } finally {
      child.kill();
    }
  });
});
