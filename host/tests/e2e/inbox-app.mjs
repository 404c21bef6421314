// The desktop app on a private two-monitor X server with its own data
// directory, opened on the inbox in the given language, for the tests that
// collect through the capture roads.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startHost, waitFor } from './webdriver.mjs';
import { paintRoot, startXServer, xdo } from './x-desktop.mjs';

/** `drawing`: what the root window shows (paintRoot's arguments); the default has the capture tests' text. */
export async function openInboxApp({ locale, drawing }) {
  const x = await startXServer();
  paintRoot(x.env, drawing);
  const dataDir = mkdtempSync(path.join(tmpdir(), 'veskora-inbox-'));
  let host;
  try {
    host = await startHost({ env: { DISPLAY: x.display, VESKORA_DATA_DIR: dataDir } });
  } catch (e) {
    x.stop();
    rmSync(dataDir, { recursive: true, force: true });
    throw e;
  }
  const { session } = host;
  await waitFor(async () => (await session.execute('return document.readyState')) === 'complete', { what: 'the start page' });
  await session.execute(`
    localStorage.setItem('veskora-locale', ${JSON.stringify(locale)});
    localStorage.setItem('veskora-sample-asked', '1');
    window.__beforeReload = true;
    location.reload();`);
  await waitFor(async () => session.execute("return window.__beforeReload === undefined && !!document.querySelector('.capture-hero')"), { what: 'the inbox' });
  const mainHandle = await session.cmd('GET', '/window');
  return {
    x,
    session,
    mainHandle,
    async close() {
      await host.stop();
      x.stop();
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

/** Opens the inbox's screenshot panel when it is not open; true once it is. */
export const openScreenshotPanel = (session) =>
  session.execute("if (!document.querySelector('.wb-cards')) document.querySelectorAll('.capture-pill')[1].click(); return !!document.querySelector('.wb-cards')");

/**
 * From the open screenshot panel: a region screenshot of the second monitor,
 * dragged through `drag` (points on that monitor, pressed at the first and
 * released at the last) and confirmed; ends back on the main window.
 */
export async function captureRegion({ x, session, mainHandle }, drag) {
  // the capture takes the monitor under the pointer: the second, with the text
  xdo(x.env, 'mousemove', '--sync', 1280 + 100, 100);
  await session.execute("document.querySelector('.wb-card-region').click()");
  const handle = await waitFor(async () => (await session.cmd('GET', '/window/handles')).find((h) => h !== mainHandle), { what: 'the capture page' });
  await session.cmd('POST', '/window', { handle });
  await waitFor(() => session.execute("const i = document.querySelector('.cap-shot'); return !!i && i.complete && i.naturalWidth > 0"), { what: 'the picture' });
  const [[px, py], ...moves] = drag;
  xdo(x.env, 'mousemove', '--sync', 1280 + px, py);
  xdo(x.env, 'mousedown', 1);
  for (const [mx, my] of moves) xdo(x.env, 'mousemove', '--sync', 1280 + mx, my);
  xdo(x.env, 'mouseup', 1);
  await waitFor(() => session.execute("return !!document.querySelector('.cap-btn-primary')"), { what: 'the toolbar' });
  xdo(x.env, 'key', 'Return');
  await session.cmd('POST', '/window', { handle: mainHandle });
}
