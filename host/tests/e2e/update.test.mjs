// Self-update of a copy of the real host against a local release feed made by
// tools/release/make-release and signed with the real minisign command.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const BUILT = process.env.VESKORA_BINARY ?? path.join(REPO, 'build/bin/veskora');
const MAKE_RELEASE = path.join(REPO, 'tools/release/make-release');

// The host under test is a copy, so replacing it never touches the build.
const work = mkdtempSync(path.join(tmpdir(), 'veskora-update-'));
const appDir = path.join(work, 'app');
const exe = path.join(appDir, 'veskora');
mkdirSync(appDir);
copyFileSync(BUILT, exe);
execFileSync('chmod', ['755', exe]);
process.env.VESKORA_BINARY = exe;
const { startHost, waitFor } = await import('./webdriver.mjs');

const sha = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

execFileSync('minisign', ['-G', '-W', '-p', path.join(work, 'release.pub'), '-s', path.join(work, 'release.key')], { stdio: 'ignore' });
const publicKey = readFileSync(path.join(work, 'release.pub')).toString('base64');

// The "new version" is a script that notes how it was started.
const marker = path.join(work, 'started');
const newProgram = path.join(work, 'new-veskora');
writeFileSync(newProgram, `#!/bin/sh\necho "$@" > '${marker}'\n`, { mode: 0o755 });

function makeRelease(version, out, extra = []) {
  execFileSync(MAKE_RELEASE, ['--binary', newProgram, '--version', version, '--secret-key', path.join(work, 'release.key'),
    '--base-url', base, '--out', out, ...extra], { stdio: 'ignore' });
}

let server;
let base;
let releaseDir;          // folder served at /updates/
let stallPackage = false; // send half the package, then hang
let finishStalled = null;  // sends the rest of a stalled package
const sawPackage = [];

const onlyOneFileIn = (dir) => readdirSync(dir).length === 1;

function mainWindowShown() {
  try {
    execFileSync('xdotool', ['search', '--name', '^Veskora$'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

// A zombie still answers kill(pid, 0); only a running process counts.
function running(pids) {
  return pids.some((pid) => {
    try {
      return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
    } catch {
      return false;
    }
  });
}

before(async () => {
  server = createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/updates\//, '');
    const file = path.join(releaseDir, path.basename(name));
    if (!req.url.startsWith('/updates/') || !existsSync(file)) {
      res.writeHead(404);
      return res.end();
    }
    const body = readFileSync(file);
    if (name.endsWith('.tar.gz')) sawPackage.push(req.headers.accept);
    res.writeHead(200, { 'content-length': body.length });
    if (stallPackage && name.endsWith('.tar.gz')) {
      finishStalled = () => res.end(body.subarray(body.length >> 1));
      return res.write(body.subarray(0, body.length >> 1));
    }
    res.end(body);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  base = `http://127.0.0.1:${server.address().port}`;
});
after(() => {
  server.closeAllConnections();
  server.close();
  rmSync(work, { recursive: true, force: true });
});

async function launch() {
  const host = await startHost({ env: { VESKORA_UPDATE_BASE_URL: base, VESKORA_UPDATE_PUBKEY: publicKey } });
  await waitFor(async () => (await host.session.execute('return location.protocol + document.readyState')) === 'veskora:complete', {
    what: 'the main page',
  });
  host.pids = execFileSync('pgrep', ['-P', String(host.driver.pid)], { encoding: 'utf8' }).trim().split(/\s+/).map(Number);
  return host;
}

describe('check_update and install_update', () => {
  const original = sha(exe);

  it('answers null for the running version and the release for a newer one; a tampered package is refused', async () => {
    const host = await launch();
    try {
      releaseDir = path.join(work, 'same');
      makeRelease('1.2.1', releaseDir);
      assert.deepEqual(await host.session.invoke('check_update', {}), { value: null });
      assert.deepEqual(await host.session.invoke('install_update', {}), { error: '没有可用的更新' });

      releaseDir = path.join(work, 'tampered');
      makeRelease('1.2.2', releaseDir);
      const pkg = path.join(releaseDir, 'veskora-1.2.2-linux-x86_64.tar.gz');
      const bytes = readFileSync(pkg);
      bytes[bytes.length >> 1] ^= 0x01;
      writeFileSync(pkg, bytes);
      assert.deepEqual(await host.session.invoke('check_update', {}), { value: { version: '1.2.2', body: null } });
      const { error } = await host.session.invoke('install_update', {});
      assert.match(error, /signature is invalid/);
      assert.equal(sha(exe), original);
      assert.ok(onlyOneFileIn(appDir));
      assert.deepEqual(await host.session.invoke('install_update', {}), { error: '没有可用的更新' });
      assert.ok(running(host.pids));
    } finally {
      await host.stop();
    }
  });

  it('a host killed during the download leaves the old executable whole and working', async () => {
    releaseDir = path.join(work, 'stalled');
    makeRelease('1.2.2', releaseDir, ['--notes', 'Faster capture']);
    stallPackage = true;
    const host = await launch();
    try {
      assert.deepEqual(await host.session.invoke('check_update', {}), { value: { version: '1.2.2', body: 'Faster capture' } });
      const before = sawPackage.length;
      await host.session.execute("window.__VESKORA_HOST__.invoke('install_update').catch(() => {}); return true");
      await waitFor(() => sawPackage.length > before, { what: 'the package download' });
      await sleep(200);
      for (const pid of host.pids) process.kill(pid, 'SIGKILL');
      await waitFor(() => !running(host.pids), { what: 'the host to die' });
    } finally {
      stallPackage = false;
      await host.stop();
    }
    assert.equal(sha(exe), original);
    assert.ok(onlyOneFileIn(appDir));
  });

  it('closing the app during the download ends it within 2 s; the package arriving after the close installs nothing', async () => {
    releaseDir = path.join(work, 'stalled');
    stallPackage = true;
    const host = await launch();
    let took;
    try {
      assert.deepEqual(await host.session.invoke('check_update', {}), { value: { version: '1.2.2', body: 'Faster capture' } });
      const before = sawPackage.length;
      await host.session.execute("window.__VESKORA_HOST__.invoke('install_update').catch(() => {}); return true");
      await waitFor(() => sawPackage.length > before, { what: 'the package download' });
      await sleep(200);
      await host.session.execute('setTimeout(() => window.__VESKORA_HOST__.close(), 300); return true');
      await waitFor(() => !mainWindowShown(), { interval: 20, what: 'the main window to close' });
      const closedAt = Date.now();
      // The rest of the package arrives just after the close.
      finishStalled();
      await waitFor(() => !running(host.pids), { timeout: 5000, interval: 50, what: 'the host to exit' });
      took = Date.now() - closedAt;
    } finally {
      stallPackage = false;
      await host.stop();
    }
    assert.ok(took < 2000, `the host took ${took} ms to exit`);
    await sleep(300);
    assert.equal(sha(exe), original);
    assert.ok(onlyOneFileIn(appDir));
    assert.ok(!existsSync(marker), 'nothing was started');
  });

  it('installs a good package: the executable is replaced and the new version starts', async () => {
    // The same release as before, now served whole; the old executable still starts.
    const host = await launch();
    try {
      assert.deepEqual(await host.session.invoke('check_update', {}), { value: { version: '1.2.2', body: 'Faster capture' } });
      // A fast install can end the process before the driver hears back from
      // this script; the outcome is checked on disk below.
      await host.session
        .execute("window.__VESKORA_HOST__.invoke('install_update').catch(() => {}); return true")
        .catch(() => {});
      await waitFor(() => existsSync(marker), { timeout: 20000, what: 'the new version to start' });
      await waitFor(() => !running(host.pids), { what: 'the old process to exit' });
    } finally {
      await host.stop();
    }
    assert.equal(readFileSync(exe, 'utf8'), readFileSync(newProgram, 'utf8'));
    assert.match(readFileSync(marker, 'utf8'), /--automation/);
    assert.ok(onlyOneFileIn(appDir));
    assert.equal(sawPackage.at(-1), 'application/octet-stream');
  });
});
