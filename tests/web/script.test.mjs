// scripts/web refuses a bad argument before it installs or builds anything:
// one line on standard error, status 2, and no build folder made.
//
//   node --test tests/web/script.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const script = fileURLToPath(new URL('../../scripts/web', import.meta.url));

test('a port out of range, not a number or in use: one line, status 2, nothing built', async () => {
  const base = await mkdtemp(join(tmpdir(), 'colorcube-script-'));
  const busy = createServer();
  await new Promise((resolve) => busy.listen(0, '127.0.0.1', resolve));
  const inUse = String(busy.address().port);
  try {
    const build = join(base, 'build-web');
    const cases = [
      [['--port', '65536'], /not a port number \(0 to 65535\): 65536$/],
      [['--port=99999'], /not a port number .*: 99999$/],
      [['--port', '1'.repeat(30)], /not a port number .*: 1{30}$/],
      [['--port', 'abc'], /not a port number .*: abc$/],
      [['--port=-1'], /not a port number .*: -1$/],
      [['--port', inUse], new RegExp(`port ${inUse} is in use on 127\\.0\\.0\\.1$`)],
      [['--no-serve', '--port', '70000'], /not a port number .*: 70000$/],
    ];
    for (const [args, message] of cases) {
      // Bounded: a script that went on to install and build would take minutes.
      const run = spawnSync(script, args, {
        encoding: 'utf8', timeout: 20000, env: { ...process.env, WEB_BUILD_DIR: build },
      });
      const what = args.join(' ');
      assert.equal(run.status, 2, `${what}: ${run.stderr}`);
      assert.match(run.stderr, /^scripts\/web: [^\n]*\n$/, what);
      assert.match(run.stderr.trim(), message, what);
      assert.equal(run.stdout, '', what);
      assert.equal(existsSync(build), false, `${what}: a build folder was made`);
    }
  } finally {
    busy.close();
    await rm(base, { recursive: true, force: true });
  }
});
