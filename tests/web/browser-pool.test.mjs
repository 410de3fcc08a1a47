// The leases by which a browser case takes a browser of the run's pool
// (harness/web/browser.mjs): one case at a time, and a lease whose case died
// is taken over. The pool itself is exercised by every browser case.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { takeLease } from '../../harness/web/browser.mjs';

test('a lease is taken once while its case lives, and again once its case has died', async () => {
  const dir = await mkdtemp(join(tmpdir(), 'browser-pool-'));
  try {
    const lease = join(dir, '0.lease');
    assert.equal(await takeLease(lease), true);
    assert.equal(await readFile(join(lease, 'pid'), 'utf8'), `${process.pid}\n`);
    assert.equal(await takeLease(lease), false, 'taken while its case lives');
    // A case that ended without giving it back.
    const dead = spawnSync(process.execPath, ['-e', ''], { stdio: 'ignore' }).pid;
    await writeFile(join(lease, 'pid'), `${dead}\n`);
    assert.equal(await takeLease(lease), true, 'not taken over from a case that died');
    assert.equal(await readFile(join(lease, 'pid'), 'utf8'), `${process.pid}\n`);
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
});
