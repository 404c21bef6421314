// A private X server with two RandR monitors side by side and a painted root
// window, for the tests that drive the region screenshot end to end.
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { waitFor } from './webdriver.mjs';

export const CAPTURE_TITLE = 'Veskora 截图识别';
// One 2304×768 screen split into two RandR monitors. Xvfb's own multi-screen
// Xinerama overlaps its screens and keeps the pointer on the first, so the
// monitors are declared with xrandr instead, as a desktop with two outputs
// reports them.
export const FIRST = { x: 0, y: 0, width: 1280, height: 720 };
export const SECOND = { x: 1280, y: 0, width: 1024, height: 768 };

function freeDisplay() {
  for (let n = 140; n < 400; n++) if (!existsSync(`/tmp/.X11-unix/X${n}`) && !existsSync(`/tmp/.X${n}-lock`)) return `:${n}`;
  throw new Error('no free X display number');
}

export async function startXServer() {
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
export const CJK_FONT = '/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc';
// Marks near the monitors' edges and a text line on the second monitor.
const MARKS_AND_TEXT = ['-fill', 'red', '-draw', 'rectangle 1100,50 1200,150', '-fill', 'blue', '-draw', 'rectangle 1380,725 1480,760',
  '-fill', 'black', '-font', CJK_FONT, '-pointsize', '64', '-draw', "text 1500,360 'Veskora 7319'"];

/** Sets the root background of both monitors: white, with `drawing` (ImageMagick arguments) on it. */
export function paintRoot(env, drawing = MARKS_AND_TEXT) {
  const dir = mkdtempSync(path.join(tmpdir(), 'veskora-capture-'));
  const file = path.join(dir, 'root.png');
  execFileSync('convert', ['-size', '2304x768', 'xc:white', ...drawing, file]);
  try {
    execFileSync('display', ['-window', 'root', file], { env, stdio: 'ignore' });
  } catch {
    /* display exits non-zero after setting the root background */
  }
  rmSync(dir, { recursive: true, force: true });
}

export function xdo(env, ...args) {
  execFileSync('xdotool', args.map(String), { env });
}

export function xWindowOn(env, title) {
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

export function windowCount(env, title) {
  try {
    return execFileSync('xdotool', ['search', '--name', `^${title}$`], { env, encoding: 'utf8' }).trim().split('\n').length;
  } catch {
    return 0;
  }
}
