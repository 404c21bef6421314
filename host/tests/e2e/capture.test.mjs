// The region screenshot on a private X server with two monitors side by side,
// driven through WebKitWebDriver and xdotool: the monitor under the pointer,
// the capture window, the picture, and the road from a drag to "ocr-result".
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startHost, waitFor } from './webdriver.mjs';

const CAPTURE_TITLE = 'Veskora 截图识别';
// One 2304×768 screen split into two RandR monitors. Xvfb's own multi-screen
// Xinerama overlaps its screens and keeps the pointer on the first, so the
// monitors are declared with xrandr instead, as a desktop with two outputs
// reports them.
const FIRST = { x: 0, y: 0, width: 1280, height: 720 };
const SECOND = { x: 1280, y: 0, width: 1024, height: 768 };

function freeDisplay() {
  for (let n = 140; n < 400; n++) if (!existsSync(`/tmp/.X11-unix/X${n}`) && !existsSync(`/tmp/.X${n}-lock`)) return `:${n}`;
  throw new Error('no free X display number');
}

async function startXServer() {
  const display = freeDisplay();
  // -noreset: the monitors must outlive the xrandr connections that declare them.
  const server = spawn('Xvfb', [display, '-screen', '0', '2304x768x24', '+extension', 'RANDR', '-noreset', '-nolisten', 'tcp'], {
    stdio: 'ignore',
  });
  const env = { ...process.env, DISPLAY: display };
  await waitFor(() => {
    execFileSync('xdpyinfo', { env, stdio: 'ignore' });
    return true;
  }, { what: `Xvfb ${display}` });
  execFileSync('xrandr', ['--setmonitor', 'FIRST', '1280/338x720/190+0+0', 'screen'], { env, stdio: 'ignore' });
  execFileSync('xrandr', ['--setmonitor', 'SECOND', '1024/270x768/203+1280+0', 'none'], { env, stdio: 'ignore' });
  assert.match(execFileSync('xrandr', ['--listactivemonitors'], { env, encoding: 'utf8' }), /Monitors: 2\n.*FIRST 1280\/338x720\/190\+0\+0.*\n.*SECOND 1024\/270x768\/203\+1280\+0/);
  const wm = spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
  await new Promise((r) => setTimeout(r, 500));
  return { display, env, stop: () => { wm.kill(); server.kill(); } };
}

// The root window shows a red block on the first monitor, and a blue block
// and a line of text on the second.
function paintRoot(env) {
  const dir = mkdtempSync(path.join(tmpdir(), 'veskora-capture-'));
  const file = path.join(dir, 'root.png');
  execFileSync('convert', ['-size', '2304x768', 'xc:white', '-fill', 'red', '-draw', 'rectangle 1100,50 1200,150',
    '-fill', 'blue', '-draw', 'rectangle 1380,725 1480,760', '-fill', 'black', '-font',
    '/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc', '-pointsize', '64', '-draw', "text 1500,360 'Veskora 7319'", file]);
  try {
    execFileSync('display', ['-window', 'root', file], { env, stdio: 'ignore' });
  } catch {
    /* display exits non-zero after setting the root background */
  }
  rmSync(dir, { recursive: true, force: true });
}

function xdo(env, ...args) {
  execFileSync('xdotool', args.map(String), { env });
}

function xWindowOn(env, title) {
  const info = execFileSync('xwininfo', ['-name', title], { env, encoding: 'utf8' });
  const num = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  const id = info.match(/Window id: (0x[0-9a-f]+)/)[1];
  return {
    x: num('Absolute upper-left X'),
    y: num('Absolute upper-left Y'),
    width: num('Width'),
    height: num('Height'),
    mapState: info.match(/Map State: (\w+)/)[1],
    props: execFileSync('xprop', ['-id', id], { env, encoding: 'utf8' }),
  };
}

function windowCount(env, title) {
  try {
    return execFileSync('xdotool', ['search', '--name', `^${title}$`], { env, encoding: 'utf8' }).trim().split('\n').length;
  } catch {
    return 0;
  }
}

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
    const rect = await waitFor(() => session.execute(
      "const r = document.querySelector('.cap-rect'); const b = document.querySelector('.cap-btn-primary');" +
      'return r && b && [r.style.left, r.style.top, r.style.width, r.style.height].join()'), { what: 'the toolbar' });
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
