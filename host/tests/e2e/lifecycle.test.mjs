// Window life of the real host: overlapping capture starts, a capture window
// closed by the window manager, and closing the app while a command still
// waits on the network.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { ensureWindowManager, startHost, waitFor, xWindow } from './webdriver.mjs';

const CAPTURE_TITLE = 'Veskora 截图识别';

function windowIds(title) {
  try {
    return execFileSync('xdotool', ['search', '--name', `^${title}$`], { encoding: 'utf8' }).trim().split('\n');
  } catch {
    return [];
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

let stopWm;
let feed;
let feedHits = 0;
before(async () => {
  stopWm = ensureWindowManager();
  // An update feed that takes the request and never answers.
  feed = createServer(() => {
    feedHits += 1;
  });
  await new Promise((r) => feed.listen(0, '127.0.0.1', r));
});
after(() => {
  feed.closeAllConnections();
  feed.close();
  stopWm();
});

describe('window life', () => {
  let host;
  let session;
  let pids;

  before(async () => {
    // A well-formed key, so the check gets as far as the network.
    const keys = mkdtempSync(path.join(tmpdir(), 'veskora-life-'));
    execFileSync('minisign', ['-G', '-W', '-p', path.join(keys, 'k.pub'), '-s', path.join(keys, 'k.key')], { stdio: 'ignore' });
    const publicKey = readFileSync(path.join(keys, 'k.pub')).toString('base64');
    rmSync(keys, { recursive: true, force: true });
    host = await startHost({
      env: { VESKORA_UPDATE_BASE_URL: `http://127.0.0.1:${feed.address().port}`, VESKORA_UPDATE_PUBKEY: publicKey },
    });
    session = host.session;
    await waitFor(async () => (await session.execute('return location.protocol + document.readyState')) === 'veskora:complete', {
      what: 'the main page',
    });
    pids = execFileSync('pgrep', ['-P', String(host.driver.pid)], { encoding: 'utf8' }).trim().split(/\s+/).map(Number);
  });
  after(async () => {
    await host?.stop();
  });

  it('two start_capture calls at once: both answer, one capture window, the main window stays hidden', async () => {
    const answers = await session.executeAsync(`const done = arguments[0];
      const call = () => window.__VESKORA_HOST__.invoke('start_capture', {}).then((value) => ({ value }), (error) => ({ error }));
      Promise.all([call(), call()]).then(done);`);
    assert.deepEqual(answers, [{ value: null }, { value: null }]);
    await waitFor(() => windowIds(CAPTURE_TITLE).length === 1 && xWindow(CAPTURE_TITLE).mapState === 'IsViewable', {
      what: 'the capture window',
    });
    // Give a late loser every chance to show itself.
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(windowIds(CAPTURE_TITLE).length, 1);
    assert.equal(xWindow(CAPTURE_TITLE).mapState, 'IsViewable');
    assert.equal(xWindow('Veskora').mapState, 'IsUnMapped');
  });

  it('Alt+F4 on the capture window acts as cancel: the main window comes back', async () => {
    const [id] = windowIds(CAPTURE_TITLE);
    execFileSync('xdotool', ['windowactivate', '--sync', id]);
    execFileSync('xdotool', ['key', '--clearmodifiers', 'alt+F4']);
    await waitFor(() => windowIds(CAPTURE_TITLE).length === 0, { what: 'the capture window to go' });
    await waitFor(() => xWindow('Veskora').mapState === 'IsViewable', { what: 'the main window to come back' });
    assert.ok(running(pids));
    // The main page still talks to the host.
    assert.deepEqual(await session.windowOp('isMaximized'), { value: false });
  });

  it('closing the app while an update check waits on the network ends the process within 2 s', async () => {
    await session.execute("window.__VESKORA_HOST__.invoke('check_update').catch(() => {}); return true");
    await waitFor(() => feedHits > 0, { what: 'the update request' });
    await session.execute('setTimeout(() => window.__VESKORA_HOST__.close(), 300); return true');
    // Timed from when the user sees the window go, not from the driver's round trip.
    await waitFor(() => windowIds('Veskora').length === 0, { interval: 20, what: 'the main window to close' });
    const closedAt = Date.now();
    await waitFor(() => !running(pids), { timeout: 5000, interval: 50, what: 'the host to exit' });
    const took = Date.now() - closedAt;
    assert.ok(took < 2000, `the host took ${took} ms to exit after its window closed`);
  });
});
