// A small W3C WebDriver client and a harness that drives the real desktop
// host through WebKitWebDriver on the current X display.
import { spawn, execFileSync } from 'node:child_process';
import { createServer } from 'node:net';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

export const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const HOST_BINARY = process.env.VESKORA_BINARY ?? path.join(REPO, 'build/bin/veskora');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on('error', reject);
  });
}

export async function waitFor(check, { timeout = 10000, interval = 100, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try {
      last = await check();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

/** Starts a window manager when the display has none, so maximise and minimise mean something. */
export function ensureWindowManager() {
  try {
    const out = execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { encoding: 'utf8' });
    if (/window id/.test(out)) return () => {};
  } catch {
    /* no property: no WM */
  }
  const wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
  execFileSync('sleep', ['0.5']);
  return () => wm.kill();
}

export class WebDriverError extends Error {
  constructor(status, value) {
    super(`${value?.error ?? status}: ${value?.message ?? ''}`);
    this.error = value?.error;
  }
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  async cmd(method, route, body) {
    const res = await fetch(`${this.base}/session/${this.id}${route}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new WebDriverError(res.status, json.value);
    return json.value;
  }

  url() { return this.cmd('GET', '/url'); }
  navigate(url) { return this.cmd('POST', '/url', { url }); }
  title() { return this.cmd('GET', '/title'); }
  windowRect() { return this.cmd('GET', '/window/rect'); }
  setWindowRect(rect) { return this.cmd('POST', '/window/rect', rect); }
  switchToFrame(id) { return this.cmd('POST', '/frame', { id }); }
  screenshot() { return this.cmd('GET', '/screenshot'); }
  execute(script, ...args) { return this.cmd('POST', '/execute/sync', { script, args }); }

  /** Runs an async function body; `done` is its last argument. */
  executeAsync(script, ...args) { return this.cmd('POST', '/execute/async', { script, args }); }

  /** Calls a host command from the page and reports {value} or {error}. */
  invoke(command, args) {
    return this.executeAsync(
      `const [command, args, done] = arguments;
       window.__VESKORA_HOST__.invoke(command, args).then((value) => done({ value }), (error) => done({ error }));`,
      command,
      args,
    );
  }

  /** Calls a window operation of the bridge object by method name. */
  windowOp(name, ...args) {
    return this.executeAsync(
      `const [name, args, done] = [arguments[0], Array.from(arguments).slice(1, -1), arguments[arguments.length - 1]];
       window.__VESKORA_HOST__[name](...args).then((value) => done({ value: value ?? null }), (error) => done({ error }));`,
      name,
      ...args,
    );
  }
}

/** One session on the real host through a WebKitWebDriver already listening at `base`. */
export async function openSession(base, args = [], binary = HOST_BINARY) {
  await waitFor(async () => (await fetch(`${base}/status`)).ok, { what: 'WebKitWebDriver' });
  const res = await fetch(`${base}/session`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] } },
      },
    }),
  });
  const json = await res.json();
  if (!res.ok) throw new Error(`session failed: ${JSON.stringify(json)}`);
  const session = new Session(base, json.value.sessionId);
  session.capabilities = json.value.capabilities;
  return session;
}

/** Starts WebKitWebDriver and one session on the real host; `stop` ends both. */
export async function startHost({ args = [], env = {} } = {}) {
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  driver.stderr.on('data', (d) => (stderr += d));
  const base = `http://127.0.0.1:${port}`;
  let session;
  try {
    session = await openSession(base, args);
  } catch (e) {
    driver.kill();
    throw new Error(`${e.message} ${stderr}`);
  }
  // The driver starts the host as its child; ending the session does not
  // always end the host, so stop() makes sure.
  const children = () => {
    try {
      return execFileSync('pgrep', ['-P', String(driver.pid)], { encoding: 'utf8' }).trim().split(/\s+/).map(Number);
    } catch {
      return [];
    }
  };
  const hostPids = children();
  const alive = () => hostPids.some((pid) => {
    try {
      process.kill(pid, 0);
      return true;
    } catch {
      return false;
    }
  });
  const stop = async () => {
    try {
      await fetch(`${base}/session/${session.id}`, { method: 'DELETE' });
    } catch {
      /* already gone */
    }
    for (const pid of hostPids) {
      try {
        process.kill(pid, 'SIGTERM');
      } catch {
        /* exited */
      }
    }
    driver.kill();
  };
  return { session, stop, driver, alive, pids: hostPids };
}

/** Geometry and hints of a top-level X window, found by its exact title. */
export function xWindow(title) {
  const info = execFileSync('xwininfo', ['-name', title], { encoding: 'utf8' });
  const num = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  const id = info.match(/Window id: (0x[0-9a-f]+)/)[1];
  const props = execFileSync('xprop', ['-id', id], { encoding: 'utf8' });
  return {
    id,
    x: num('Absolute upper-left X'),
    y: num('Absolute upper-left Y'),
    width: num('Width'),
    height: num('Height'),
    mapState: info.match(/Map State: (\w+)/)[1],
    props,
  };
}

export function screenSize() {
  const out = execFileSync('xdpyinfo', { encoding: 'utf8' });
  const [, w, h] = out.match(/dimensions:\s+(\d+)x(\d+)/);
  return { width: Number(w), height: Number(h) };
}
