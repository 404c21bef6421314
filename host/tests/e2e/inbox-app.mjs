// The desktop app on a private two-monitor X server with its own data
// directory, opened on the inbox in the given language, for the tests that
// collect through the capture roads.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startHost, waitFor } from './webdriver.mjs';
import { paintRoot, startXServer } from './x-desktop.mjs';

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
