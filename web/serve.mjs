// A static server for the browser build: the files of one flat folder on
// 127.0.0.1, with the shader files optionally taken from another folder.
//
//   node web/serve.mjs [--root DIR] [--port N]
//
// As a module, serve() is what the tests and the benchmark use.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { join, extname, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';

export const shaderFiles = ['vshader42.glsl', 'fshader42.glsl'];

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

// Serves `root` (the page and the viewer) and the shader files from
// `shaderDir` (default: root). Resolves to { url, close() } once listening;
// port 0 takes a free one.
export function serve({ root, shaderDir = root, port = 0, host = '127.0.0.1' }) {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const name = path === '/' ? 'colorcube.html' : path.slice(1);
    // One flat folder: no sub-paths, no hidden files.
    const type = types[extname(name)];
    if (!/^[\w][\w.-]*$/.test(name) || !type || !['GET', 'HEAD'].includes(request.method)) {
      response.writeHead(404).end();
      return;
    }
    const dir = shaderFiles.includes(name) ? shaderDir : root;
    try {
      // Regular files only: a FIFO would never end, a device never stop.
      if (!(await stat(join(dir, name))).isFile()) throw new Error('not a file');
      const body = await readFile(join(dir, name));
      response.writeHead(200, {
        'Content-Type': type,
        'Content-Length': body.length,
        'Cache-Control': 'no-cache',
      });
      response.end(request.method === 'HEAD' ? undefined : body);
    } catch {
      response.writeHead(404).end();
    }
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

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const { values } = parseArgs({
    options: { root: { type: 'string', default: '.' }, port: { type: 'string', default: '8080' } },
  });
  const port = Number(values.port);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error(`serve.mjs: not a port: ${values.port}`);
    process.exit(1);
  }
  try {
    const { url } = await serve({ root: resolve(values.root), port });
    console.log(`Serving ${resolve(values.root)} at ${url}colorcube.html (Ctrl-C stops)`);
  } catch (error) {
    console.error(`serve.mjs: cannot listen on 127.0.0.1:${port}: ${error.message}`);
    process.exit(1);
  }
}
