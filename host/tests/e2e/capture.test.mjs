// The region screenshot on a private X server with two monitors side by side,
// driven through WebKitWebDriver and xdotool: the monitor under the pointer,
// the capture window, the picture, and the road from a drag to "ocr-result".
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHost, waitFor } from './webdriver.mjs';
import { CAPTURE_TITLE, FIRST, SECOND, paintRoot, startXServer, windowCount, xdo, xWindowOn } from './x-desktop.mjs';

describe('region screenshot on two monitors', () => {
  let x;
  let host;
  let session;
  let mainHandle;

  const handles = () => session.cmd('GET', '/window/handles');
  const switchTo = (handle) => session.cmd('POST', '/window', { handle });
  // A replaced capture window's page can outlive it for a moment in the
  // handle list: the page wanted is one not seen before.
  const seenCapturePages = new Set();
  async function toCapturePage() {
    const handle = await waitFor(async () => (await handles()).find((h) => h !== mainHandle && !seenCapturePages.has(h)), { what: 'the capture page' });
    seenCapturePages.add(handle);
    await switchTo(handle);
    await waitFor(async () => session.execute(
      "const i = document.querySelector('.cap-shot'); return !!i && i.complete && i.naturalWidth > 0"), { what: 'the picture' });
  }
  async function toMain() {
    await switchTo(mainHandle);
  }
  // Size of the shown picture and the colour of a few of its pixels.
  const readPixels = (points) => session.executeAsync(`
    const [points, done] = arguments;
    const img = document.querySelector('.cap-shot');
    img.decode().then(() => {
      const c = document.createElement('canvas');
      c.width = img.naturalWidth; c.height = img.naturalHeight;
      const g = c.getContext('2d'); g.drawImage(img, 0, 0);
      done({ width: img.naturalWidth, height: img.naturalHeight,
             pixels: points.map(([px, py]) => Array.from(g.getImageData(px, py, 1, 1).data)) });
    }, (e) => done({ error: String(e) }));`, points);
  // A screen capture is opaque everywhere; a transparent read means the
  // web view had not drawn the picture into the canvas yet, so read again.
  const probe = (points) => waitFor(async () => {
    const shot = await readPixels(points);
    return shot.pixels?.every((p) => p[3] === 255) && shot;
  }, { what: 'the picture read back' });

  async function startCaptureAt(px, py) {
    // Xvfb applies the motion on its input thread; wait until it has.
    xdo(x.env, 'mousemove', '--sync', px, py);
    await toMain();
    return session.invoke('start_capture', {});
  }

  before(async () => {
    x = await startXServer();
    paintRoot(x.env);
    host = await startHost({ env: { DISPLAY: x.display } });
    session = host.session;
    await waitFor(async () => (await session.execute('return location.protocol + document.readyState')) === 'veskora:complete', {
      what: 'the main page',
    });
    mainHandle = await session.cmd('GET', '/window');
    await session.execute(`window.__ocr = []; window.__VESKORA_HOST__.listen('ocr-result', (p) => window.__ocr.push(p));`);
  });
  after(async () => {
    await host?.stop();
    x?.stop();
  });

  it('captures the monitor under the pointer into an exact, undecorated, topmost window', async () => {
    assert.deepEqual(await startCaptureAt(1200, 100), { value: null });
    assert.equal(xWindowOn(x.env, 'Veskora').mapState, 'IsUnMapped', 'the main window is hidden');
    const win = await waitFor(() => {
      const w = xWindowOn(x.env, CAPTURE_TITLE);
      return w.mapState === 'IsViewable' && w;
    }, { what: 'the capture window' });
    assert.deepEqual({ x: win.x, y: win.y, width: win.width, height: win.height }, FIRST);
    assert.match(win.props, /_NET_WM_STATE_ABOVE/);
    assert.match(win.props, /_NET_WM_STATE_SKIP_TASKBAR/);
    const [flags, , decorations] = win.props.match(/_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = ([^\n]+)/)[1].split(',').map(Number);
    assert.ok(flags & 2);
    assert.equal(decorations, 0);
    assert.match(win.props, /minimum size: 1280 by 720[\s\S]*maximum size: 1280 by 720/, 'not resizable');

    await toCapturePage();
    assert.equal(await session.execute('return location.pathname'), '/capture');
    const shot = await probe([[1150, 100], [150, 700], [5, 5]]);
    assert.equal(shot.width, FIRST.width);
    assert.equal(shot.height, FIRST.height);
    assert.deepEqual(shot.pixels, [[255, 0, 0, 255], [255, 255, 255, 255], [255, 255, 255, 255]]);

    // The page took the picture; it is handed out once.
    await toMain();
    assert.deepEqual(await session.invoke('request_capture_image', {}), { error: '没有待识别的截图' });
  });

  it('a second start on the right edge of the first monitor takes the second and replaces the window', async () => {
    assert.deepEqual(await startCaptureAt(1280, 100), { value: null });
    const win = await waitFor(() => {
      const w = xWindowOn(x.env, CAPTURE_TITLE);
      return w.mapState === 'IsViewable' && w.x === SECOND.x && w;
    }, { what: 'the new capture window' });
    assert.deepEqual({ x: win.x, y: win.y, width: win.width, height: win.height }, SECOND);
    assert.equal(windowCount(x.env, CAPTURE_TITLE), 1);
    await toCapturePage();
    const shot = await probe([[150, 740], [150, 100]]);
    assert.equal(shot.width, SECOND.width);
    assert.equal(shot.height, SECOND.height);
    assert.deepEqual(shot.pixels, [[0, 0, 255, 255], [255, 255, 255, 255]]);
  });

  it('a drag over text ends in "ocr-result" in the main window', async () => {
    // The capture window from the previous case is open; select the text line.
    xdo(x.env, 'mousemove', '--sync', 1280 + 200, 280);
    xdo(x.env, 'mousedown', 1);
    xdo(x.env, 'mousemove', '--sync', 1280 + 500, 330);
    xdo(x.env, 'mousemove', '--sync', 1280 + 740, 390);
    xdo(x.env, 'mouseup', 1);
    // The toolbar shows during the drag already; a loaded machine may still be delivering the moves.
    let rect;
    await waitFor(async () => {
      rect = await session.execute(
        "const r = document.querySelector('.cap-rect'); const b = document.querySelector('.cap-btn-primary');" +
        'return r && b && [r.style.left, r.style.top, r.style.width, r.style.height].join()');
      return rect === '200px,280px,540px,110px';
    }, { what: 'the dragged rectangle' }).catch(() => {});
    assert.equal(rect, '200px,280px,540px,110px');
    xdo(x.env, 'key', 'Return');
    await toMain();
    const got = await waitFor(async () => {
      const list = await session.execute('return window.__ocr');
      return list.length > 0 && list;
    }, { timeout: 30000, what: 'the ocr-result event' });
    assert.equal(got.length, 1);
    assert.match(got[0], /Veskora\s*7319/);
    assert.equal(got[0], got[0].trim());
    assert.equal(windowCount(x.env, CAPTURE_TITLE), 0);
    assert.equal(xWindowOn(x.env, 'Veskora').mapState, 'IsViewable');
  });

  it('finish with an empty text still emits "" to main; cancel without a capture window only shows main', async () => {
    await session.execute('window.__ocr = []');
    assert.deepEqual(await session.invoke('finish_capture', { text: '' }), { value: null });
    assert.deepEqual(await waitFor(async () => {
      const list = await session.execute('return window.__ocr');
      return list.length > 0 && list;
    }), ['']);
    assert.deepEqual(await session.invoke('cancel_capture', {}), { value: null });
    assert.equal(xWindowOn(x.env, 'Veskora').mapState, 'IsViewable');
    assert.equal(windowCount(x.env, CAPTURE_TITLE), 0);
  });

  it('real drags of 8 and 9 pixels; Escape cancels and shows main again without a result', async () => {
    await session.execute('window.__ocr = []');
    assert.deepEqual(await startCaptureAt(600, 400), { value: null });
    await toCapturePage();
    const dragAndLook = async (dx, dy) => {
      xdo(x.env, 'mousemove', '--sync', 600, 400);
      xdo(x.env, 'mousedown', 1);
      xdo(x.env, 'mousemove', '--sync', 600 + dx, 400 + dy);
      xdo(x.env, 'mouseup', 1);
      // Wait for this drag's rectangle, not the one before it.
      const want = `${dx}px ${dy}px`;
      await waitFor(async () => (await session.execute(
        "const r = document.querySelector('.cap-rect'); return r && r.style.width + ' ' + r.style.height")) === want,
      { what: `a ${want} rectangle` });
      await new Promise((r) => setTimeout(r, 100));
      return `${want} ${await session.execute("return !!document.querySelector('.cap-toolbar')")}`;
    };
    assert.equal(await dragAndLook(8, 40), '8px 40px false');
    assert.equal(await dragAndLook(9, 9), '9px 9px true');
    xdo(x.env, 'key', 'Escape');
    await waitFor(() => windowCount(x.env, CAPTURE_TITLE) === 0, { what: 'the capture window to close' });
    await toMain();
    assert.equal(xWindowOn(x.env, 'Veskora').mapState, 'IsViewable');
    assert.deepEqual(await session.execute('return window.__ocr'), []);
  });
});
