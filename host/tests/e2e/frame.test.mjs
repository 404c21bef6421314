// The frame's window controls inside the real desktop host: the buttons of the
// page's top bar minimise, maximise/restore and close the real X window.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { ensureWindowManager, startHost, waitFor, xWindow } from './webdriver.mjs';

const xState = () => execFileSync('xprop', ['-id', xWindow('Veskora').id, '_NET_WM_STATE', 'WM_STATE'], { encoding: 'utf8' });

let stopWm;
let host;
let dataDir;

before(async () => {
  stopWm = ensureWindowManager();
  dataDir = mkdtempSync(path.join(tmpdir(), 'veskora-frame-'));
  host = await startHost({ env: { VESKORA_DATA_DIR: dataDir } });
  const { session } = host;
  await waitFor(async () => (await session.execute('return document.readyState')) === 'complete', { what: 'the start page' });
  // A collection that is not empty, so no sample prompt covers the frame.
  await session.execute(`
    localStorage.setItem('veskora-locale', 'en');
    localStorage.setItem('veskora-sample-asked', '1');
    window.__beforeReload = true;
    location.reload();`);
  // Wait for the reloaded page, not the buttons of the one about to go away.
  await waitFor(async () => (await session.execute("return window.__beforeReload === undefined && document.readyState === 'complete' && document.querySelectorAll('.page-topbar .win-controls .win-btn').length")) === 3, {
    what: 'the window controls',
  });
});

after(async () => {
  await host?.stop();
  stopWm?.();
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
});

const click = (session, selector) => session.execute(`document.querySelector(${JSON.stringify(selector)}).click()`);
const labels = (session) => session.execute("return [...document.querySelectorAll('.win-btn')].map((b) => b.getAttribute('aria-label'))");

describe('window controls in the desktop host', () => {
  it('maximise toggles the real window and the button follows as Restore', async () => {
    const { session } = host;
    assert.deepEqual(await labels(session), ['Minimize', 'Maximize', 'Close']);
    await click(session, '.win-btn:nth-child(2)');
    await waitFor(() => /_NET_WM_STATE_MAXIMIZED_VERT/.test(xState()), { what: 'maximised' });
    await waitFor(async () => (await labels(session))[1] === 'Restore', { what: 'the Restore label' });
    await click(session, '.win-btn:nth-child(2)');
    await waitFor(() => !/_NET_WM_STATE_MAXIMIZED_VERT/.test(xState()), { what: 'restored' });
    await waitFor(async () => (await labels(session))[1] === 'Maximize', { what: 'the Maximize label' });
  });

  it('a double-click on the top bar maximises; on a control it does not', async () => {
    const { session } = host;
    const dbl = (selector) =>
      session.execute(`document.querySelector(${JSON.stringify(selector)}).dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))`);
    await dbl('.win-btn-close');
    await new Promise((r) => setTimeout(r, 400));
    assert.doesNotMatch(xState(), /_NET_WM_STATE_MAXIMIZED_VERT/);
    await dbl('.page-topbar-title');
    await waitFor(() => /_NET_WM_STATE_MAXIMIZED_VERT/.test(xState()), { what: 'maximised by double-click' });
    await dbl('.page-topbar-title');
    await waitFor(() => !/_NET_WM_STATE_MAXIMIZED_VERT/.test(xState()), { what: 'restored by double-click' });
  });

  it('minimise hides the real window', async () => {
    const { session } = host;
    await click(session, '.win-btn:nth-child(1)');
    await waitFor(() => /_NET_WM_STATE_HIDDEN|window state: Iconic/.test(xState()), { what: 'minimised' });
  });

  it('close ends the host with its last window', async () => {
    const { session } = host;
    await click(session, '.win-btn-close').catch(() => {});
    await waitFor(() => !host.alive(), { what: 'the host to exit', timeout: 15000 });
  });
});
