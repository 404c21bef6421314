// The region screenshot on a headless Wayland desktop: sway, pipewire and the
// desktop portal (wlroots and GTK back ends) in a private D-Bus session as an
// unprivileged user, the real host driven through WebKitWebDriver inside it.
// Screenshot through the portal → capture window → drag → "ocr-result".
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { chmodSync, chownSync, copyFileSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { HOST_BINARY, freePort, openSession, waitFor } from './webdriver.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const NOBODY = 65534;
// Where the wlroots portal writes every screenshot.
const SHOT_FILE = '/tmp/out.png';
// The app's output, and a second one to its right that the portal's picture
// also holds: the capture must be cut to the first.
const OUTPUT = { width: 1280, height: 720 };
const SECOND = { width: 1024, height: 768 };
const NEEDED = ['sway', 'swaybg', 'grim', 'pipewire', 'dbus-run-session', 'gdbus', 'swaymsg', 'WebKitWebDriver', 'convert'];
const PORTALS = ['/usr/libexec/xdg-desktop-portal', '/usr/libexec/xdg-desktop-portal-wlr', '/usr/libexec/xdg-desktop-portal-gtk'];

function missingTools() {
  const missing = NEEDED.filter((tool) => {
    try {
      execFileSync('sh', ['-c', `command -v ${tool}`], { stdio: 'ignore' });
      return false;
    } catch {
      return true;
    }
  });
  return [...missing, ...PORTALS.filter((p) => !existsSync(p))];
}

// The app's output: white, a red block top left and a line of text in the
// middle. The second output: all blue.
function paintWallpapers(first, second) {
  execFileSync('convert', ['-size', `${SECOND.width}x${SECOND.height}`, 'xc:blue', second]);
  execFileSync('convert', ['-size', `${OUTPUT.width}x${OUTPUT.height}`, 'xc:white', '-fill', 'red', '-draw', 'rectangle 40,40 140,140',
    '-fill', 'black', '-font', '/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc', '-pointsize', '64',
    '-draw', "text 400,380 'Veskora 7319'", first]);
}

/** Starts the private desktop; resolves to {base, stop, run} or {skip: reason}. */
async function startDesktop() {
  const missing = missingTools();
  if (missing.length) return { skip: `headless Wayland desktop not installed (missing: ${missing.join(', ')}; run scripts/setup)` };
  const asRoot = process.getuid() === 0;
  if (asRoot && !existsSync('/usr/bin/setpriv')) return { skip: 'running as root without setpriv to drop to an unprivileged user' };

  const runtime = mkdtempSync('/tmp/veskora-wayland-');
  chmodSync(runtime, 0o700);
  const wallpapers = [path.join(runtime, 'first.png'), path.join(runtime, 'second.png')];
  paintWallpapers(...wallpapers);
  // The unprivileged user may not reach into the checkout (a clone under
  // /root): the session script and the host go into its own directory.
  const script = path.join(runtime, 'wayland-session.sh');
  const binary = asRoot ? path.join(runtime, 'veskora') : HOST_BINARY;
  copyFileSync(path.join(HERE, 'wayland-session.sh'), script);
  if (asRoot) {
    copyFileSync(HOST_BINARY, binary);
    chmodSync(binary, 0o755);
    for (const file of [runtime, ...wallpapers, script, binary]) chownSync(file, NOBODY, NOBODY);
  }
  const port = await freePort();
  const session = [script, runtime, ...wallpapers, String(port)];
  // wlroots compositors refuse to run as root; a clean environment keeps the
  // outer X display and session bus out of the private desktop.
  const command = [
    ...(asRoot ? ['setpriv', `--reuid=${NOBODY}`, `--regid=${NOBODY}`, '--clear-groups'] : []),
    'env', '-i', `PATH=${process.env.PATH}`, 'LANG=C.UTF-8', 'dbus-run-session', '--', 'sh', ...session,
  ];
  const child = spawn(command[0], command.slice(1), { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  let log = '';
  child.stderr.on('data', (d) => (log += d));
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const stop = () => {
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      /* already gone */
    }
    rmSync(runtime, { recursive: true, force: true });
  };
  const outcome = await Promise.race([
    exited.then((code) => ({ code })),
    waitFor(() => /session: ready/.test(log), { timeout: 30000, what: 'the Wayland session' }).then(() => ({ ready: true }), (e) => ({ code: e.message })),
  ]);
  if (!outcome.ready) {
    stop();
    const reason = (log.match(/session: (?!ready)(.*)/g) ?? []).pop() ?? `exit ${outcome.code}`;
    return { skip: `the headless Wayland desktop cannot start here: ${reason}` };
  }
  const sock = () => readdirSync(runtime).find((f) => f.startsWith('sway-ipc.'));
  // Root reaches nobody's sockets; as nobody itself the same call works too.
  const swaymsg = (...args) => execFileSync('swaymsg', args, { env: { ...process.env, SWAYSOCK: path.join(runtime, sock()) }, encoding: 'utf8' });
  const asUser = (cmd, ...args) => execFileSync(
    asRoot ? 'setpriv' : 'env',
    [...(asRoot ? [`--reuid=${NOBODY}`, `--regid=${NOBODY}`, '--clear-groups', 'env'] : []),
      `DBUS_SESSION_BUS_ADDRESS=${readFileSync(path.join(runtime, 'bus'), 'utf8').trim()}`, cmd, ...args],
    { encoding: 'utf8' });
  // Only this session's portal: the one whose runtime directory is ours.
  const ours = (pid) => {
    try {
      return readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`XDG_RUNTIME_DIR=${runtime}`);
    } catch {
      return false;
    }
  };
  const restartScreenshotPortal = (searchPath) => {
    asUser('dbus-update-activation-environment', `PATH=${searchPath}`);
    let pids = [];
    try {
      pids = execFileSync('pgrep', ['-x', 'xdg-desktop-por'], { encoding: 'utf8' }).trim().split(/\s+/).map(Number);
    } catch {
      /* none running */
    }
    for (const pid of pids)
      if (ours(pid) && readFileSync(`/proc/${pid}/cmdline`, 'utf8').startsWith('/usr/libexec/xdg-desktop-portal-wlr')) process.kill(pid, 'SIGTERM');
  };
  return { base: `http://127.0.0.1:${port}`, binary, stop, swaymsg, restartScreenshotPortal };
}

// The toplevel windows sway shows, by title.
function windows(desktop) {
  const found = [];
  const walk = (node) => {
    if (node.pid && node.name) found.push({ name: node.name, visible: node.visible, fullscreen: node.fullscreen_mode === 1, rect: node.rect });
    for (const n of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) walk(n);
  };
  walk(JSON.parse(desktop.swaymsg('-t', 'get_tree')));
  return found;
}

const desktop = await startDesktop();

const SUITE = 'region screenshot on a Wayland desktop through the portal';
// A machine without the desktop reports the test as skipped, with the reason.
if (desktop.skip) it(SUITE, { skip: desktop.skip }, () => {});
else describe(SUITE, () => {
  let session;
  let mainHandle;
  const CAPTURE_TITLE = 'Veskora 截图识别';

  const toMain = () => session.cmd('POST', '/window', { handle: mainHandle });
  const ocrResults = () => session.execute('return window.__ocr');

  before(async () => {
    session = await openSession(desktop.base, [], desktop.binary);
    await waitFor(async () => (await session.execute('return location.protocol + document.readyState')) === 'veskora:complete', {
      what: 'the main page',
    });
    mainHandle = await session.cmd('GET', '/window');
    await session.execute(`window.__ocr = []; window.__VESKORA_HOST__.listen('ocr-result', (p) => window.__ocr.push(p));`);
  });
  after(async () => {
    try {
      await session?.cmd('DELETE', '');
    } catch {
      /* the host may already be gone */
    }
    desktop.stop();
    rmSync(SHOT_FILE, { force: true });
  });

  it('the window operations answer under Wayland, doing what the compositor allows', async () => {
    for (const op of ['toggleMaximize', 'isMaximized', 'toggleMaximize', 'startDragging', 'minimize']) {
      const got = await session.windowOp(op);
      assert.equal(got.error, undefined, `${op}: ${got.error}`);
    }
    assert.equal(typeof (await session.windowOp('isMaximized')).value, 'boolean');
    assert.ok(windows(desktop).some((w) => w.name === 'Veskora'), 'the main window is still there');
  });

  it('a portal that fails answers a capture error and brings the main window back', async () => {
    // The wlroots portal takes its pictures with grim into one fixed file:
    // started again without grim on its path and without that file, it has
    // nothing to hand out.
    desktop.restartScreenshotPortal('/nonexistent');
    rmSync(SHOT_FILE, { force: true });
    try {
      await toMain();
      const got = await session.invoke('start_capture', {});
      assert.match(got.error ?? JSON.stringify(got), /^截屏失败: 桌面门户/);
      const main = await waitFor(() => windows(desktop).find((w) => w.name === 'Veskora' && w.visible), { what: 'the main window back' });
      assert.ok(main);
      assert.ok(!windows(desktop).some((w) => w.name === CAPTURE_TITLE));
    } finally {
      desktop.restartScreenshotPortal(process.env.PATH);
    }
  });

  it('screenshot through the portal, full screen capture window, drag, "ocr-result" in main', async () => {
    await toMain();
    assert.deepEqual(await session.invoke('start_capture', {}), { value: null });
    const capture = await waitFor(() => windows(desktop).find((w) => w.name === CAPTURE_TITLE && w.visible), { what: 'the capture window' });
    assert.equal(capture.fullscreen, true);
    assert.deepEqual({ width: capture.rect.width, height: capture.rect.height }, OUTPUT);
    assert.ok(!windows(desktop).some((w) => w.name === 'Veskora' && w.visible), 'the main window is hidden');

    const handle = await waitFor(async () => (await session.cmd('GET', '/window/handles')).find((h) => h !== mainHandle), { what: 'the capture page' });
    await session.cmd('POST', '/window', { handle });
    await waitFor(() => session.execute(
      "const i = document.querySelector('.cap-shot'); return !!i && i.complete && i.naturalWidth > 0"), { what: 'the picture' });
    // The portal's picture of both outputs, cut to the app's: its size, the
    // red block, the white around it, and nothing of the blue output's.
    const shot = await waitFor(async () => {
      const s = await session.executeAsync(`
        const done = arguments[0];
        const img = document.querySelector('.cap-shot');
        img.decode().then(() => {
          const c = document.createElement('canvas');
          c.width = img.naturalWidth; c.height = img.naturalHeight;
          const g = c.getContext('2d'); g.drawImage(img, 0, 0);
          done({ width: img.naturalWidth, height: img.naturalHeight,
                 pixels: [[90, 90], [200, 200], [1279, 719]].map(([x, y]) => Array.from(g.getImageData(x, y, 1, 1).data)) });
        }, (e) => done({ error: String(e) }));`);
      return s.pixels?.every((p) => p[3] === 255) && s;
    }, { what: 'the picture read back' });
    assert.deepEqual(shot, { width: OUTPUT.width, height: OUTPUT.height, pixels: [[255, 0, 0, 255], [255, 255, 255, 255], [255, 255, 255, 255]] });

    // No input devices on a headless compositor: the driver's own pointer
    // drags over the text line, and Enter sends the selection to OCR.
    const move = (x, y) => ({ type: 'pointerMove', x, y, origin: 'viewport', duration: 0 });
    await session.cmd('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
        move(380, 290), { type: 'pointerDown', button: 0 }, move(600, 340), move(860, 410), { type: 'pointerUp', button: 0 }] }],
    });
    await waitFor(() => session.execute("return !!document.querySelector('.cap-btn-primary')"), { what: 'the toolbar' });
    await session.cmd('POST', '/actions', {
      actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: '\uE007' }, { type: 'keyUp', value: '\uE007' }] }],
    });

    await toMain();
    const got = await waitFor(async () => {
      const list = await ocrResults();
      return list.length > 0 && list;
    }, { timeout: 30000, what: 'the ocr-result event' });
    assert.equal(got.length, 1);
    assert.match(got[0], /Veskora\s*7319/);
    await waitFor(() => windows(desktop).some((w) => w.name === 'Veskora' && w.visible), { what: 'the main window back' });
    assert.ok(!windows(desktop).some((w) => w.name === CAPTURE_TITLE));
  });
});
