// The real desktop host under X, driven through WebKitWebDriver.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { ensureWindowManager, startHost, waitFor, xWindow, screenSize } from './webdriver.mjs';

let stopWm;
before(() => {
  stopWm = ensureWindowManager();
});
after(() => stopWm());

describe('main window and app scheme', () => {
  let host;
  let session;
  let web;
  let webUrl;

  before(async () => {
    host = await startHost();
    session = host.session;
    web = createServer((req, res) => {
      res.setHeader('content-type', 'text/html');
      res.end('<title>elsewhere</title><p>remote</p>');
    });
    await new Promise((r) => web.listen(0, '127.0.0.1', r));
    webUrl = `http://127.0.0.1:${web.address().port}/`;
    await waitFor(
      async () => (await session.execute("return location.protocol + document.readyState + !!document.body")) === 'veskora:completetrue',
      { what: 'the start page' },
    );
  });
  after(async () => {
    await host?.stop();
    web?.close();
  });

  it('opens the main window 1280 × 800, centred, undecorated, titled Veskora', async () => {
    assert.equal(await session.url(), 'veskora://app/');
    assert.equal(host.session.capabilities.browserName, 'Veskora');
    assert.equal(host.session.capabilities.browserVersion, '1.2.1');
    const win = xWindow('Veskora');
    const screen = screenSize();
    assert.equal(win.width, 1280);
    assert.equal(win.height, 800);
    assert.ok(Math.abs(win.x - (screen.width - 1280) / 2) <= 1, `x ${win.x}`);
    assert.ok(Math.abs(win.y - (screen.height - 800) / 2) <= 1, `y ${win.y}`);
    // Motif hints: flags has "decorations" (2) set and the decorations field is 0.
    const hints = win.props.match(/_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = ([^\n]+)/);
    assert.ok(hints, 'the window carries decoration hints');
    const [flags, , decorations] = hints[1].split(',').map((v) => Number(v.trim()));
    assert.ok(flags & 2);
    assert.equal(decorations, 0);
    assert.match(win.props, /WM_NORMAL_HINTS[\s\S]*minimum size: 1000 by 640/);
    assert.doesNotMatch(win.props, /_NET_WM_STATE_SKIP_TASKBAR/);
  });

  it('serves the shell with the boot script first and the theme and language applied', async () => {
    // The placeholder is what the served page holds; the app replaces it once hydrated.
    const page = await session.executeAsync(`const done = arguments[0];
      fetch('/').then((r) => r.text()).then((html) => {
        const served = new DOMParser().parseFromString(html, 'text/html');
        done({
          title: document.title,
          first: served.body.firstElementChild.tagName,
          theme: document.documentElement.getAttribute('data-theme'),
          lang: document.documentElement.getAttribute('lang'),
          boot: served.getElementById('root').innerHTML === '<div class="app-boot"><div class="app-boot-spinner"></div></div>',
        });
      }, (e) => done(String(e)));`);
    assert.deepEqual(page, { title: 'Veskora · AI Knowledge', first: 'SCRIPT', theme: 'light', lang: page.lang, boot: true });
    assert.ok(['zh-CN', 'en'].includes(page.lang));
  });

  it('resolves route paths to their pages and unknown paths to the not-found page', async () => {
    const results = await session.executeAsync(`
      const done = arguments[0];
      const paths = ['/capture', '/capture.html', '/legal/terms', '/nowhere', '/../etc/passwd', '/%2e%2e/index.html',
                     '/assets%2f..%2findex.html', '/capture?x=1&y=%zz', '/index.html%00', '/' + 'a'.repeat(5000)];
      Promise.all(paths.map((p) => fetch(p).then(async (r) => [p, r.status, (await r.text()).includes('app-boot'),
        r.headers.get('content-type')])))
        .then(done, (e) => done(String(e)));`);
    const byPath = Object.fromEntries(results.map(([p, status, shell, type]) => [p, { status, shell, type }]));
    // The page's URL parser folds "%2e%2e" into "..", so that request arrives as "/index.html".
    for (const p of ['/capture', '/capture.html', '/legal/terms', '/capture?x=1&y=%zz', '/%2e%2e/index.html']) {
      assert.equal(byPath[p].status, 200, p);
      assert.equal(byPath[p].shell, true, p);
      assert.match(byPath[p].type, /^text\/html/, p);
    }
    for (const p of ['/nowhere', '/../etc/passwd', '/assets%2f..%2findex.html', '/index.html%00']) {
      assert.equal(byPath[p].status, 404, p);
      assert.equal(byPath[p].shell, false, p);
    }
    assert.equal(byPath['/' + 'a'.repeat(5000)].status, 404);

    await session.navigate('veskora://app/capture');
    assert.equal(await session.execute('return location.pathname'), '/capture');
    assert.equal(await session.title(), 'Veskora · AI Knowledge');

    await session.navigate('veskora://app/no/such/page');
    assert.equal(await session.title(), '404: This page could not be found.');
    assert.equal(await session.execute("return document.querySelector('h1').textContent"), '404');
    assert.match(await session.execute('return document.body.textContent'), /This page could not be found\./);
    await session.navigate('veskora://app/');
  });

  it('rejects an unknown command with the bridge message and keeps working', async () => {
    assert.deepEqual(await session.invoke('no_such_command', {}), { error: 'command no_such_command not found' });
    assert.deepEqual(await session.invoke('start_capture ', {}), { error: 'command start_capture  not found' });
    assert.deepEqual(await session.windowOp('isMaximized'), { value: false });
    // A forged message without the script's nonce is refused too.
    const forged = await session.executeAsync(`const done = arguments[0];
      window.webkit.messageHandlers.veskora.postMessage(JSON.stringify({ nonce: 'guess', kind: 'window', name: 'close', args: {} }))
        .then((r) => done(r), (e) => done('rejected:' + e));`);
    assert.match(String(forged), /bridge refused/);
    assert.ok(xWindow('Veskora'));
  });

  it('exposes a frozen bridge object with the version', async () => {
    const info = await session.execute(`const h = window.__VESKORA_HOST__;
      try { h.invoke = null; } catch (e) {}
      try { window.__VESKORA_HOST__ = {}; } catch (e) {}
      return { frozen: Object.isFrozen(h), same: window.__VESKORA_HOST__ === h, version: h.version,
               invoke: typeof h.invoke, ops: ['startDragging','minimize','toggleMaximize','close','isMaximized','onResized','setTheme','listen'].every((k) => typeof h[k] === 'function') };`);
    assert.deepEqual(info, { frozen: true, same: true, version: '1.2.1', invoke: 'function', ops: true });
    assert.deepEqual(await session.windowOp('setTheme', 'dark'), { value: null });
    assert.deepEqual(await session.windowOp('setTheme', null), { value: null });
    assert.match((await session.windowOp('setTheme', 'purple')).error, /theme must be/);
  });

  it('gives the window the colour scheme the page chose, the system one for null', async () => {
    const dark = () => session.execute("return matchMedia('(prefers-color-scheme: dark)').matches");
    // The display's own scheme is light; a repeated choice must keep its scheme.
    const steps = [
      ['dark', true],
      ['dark', true],
      [null, false],
      ['dark', true],
      ['light', false],
      ['light', false],
      [null, false],
    ];
    for (const [theme, expected] of steps) {
      assert.deepEqual(await session.windowOp('setTheme', theme), { value: null });
      await waitFor(async () => (await dark()) === expected, { what: `prefers-color-scheme after ${theme}` });
    }
  });

  it('starts its web processes without the settings it gives the toolkit at start-up', () => {
    const children = host.pids.flatMap((pid) => {
      try {
        return execFileSync('pgrep', ['-P', String(pid)], { encoding: 'utf8' }).trim().split(/\s+/).map(Number);
      } catch {
        return [];
      }
    });
    assert.ok(children.length >= 1, 'the host has its web processes');
    for (const pid of children) {
      const environ = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
      assert.equal(environ.find((entry) => entry.startsWith('GDK_GL=')), undefined, `process ${pid}`);
    }
  });

  it('keeps other origins out: no navigation away, no bridge in a foreign frame', async () => {
    // The refused load never completes, so don't let the driver wait minutes for it.
    await session.cmd('POST', '/timeouts', { pageLoad: 2000 });
    await session.navigate(webUrl).catch(() => {});
    assert.match(await session.url(), /^veskora:\/\/app\//);
    await session.execute(`location.href = ${JSON.stringify(webUrl)}`);
    await new Promise((r) => setTimeout(r, 500));
    assert.match(await session.url(), /^veskora:\/\/app\//);
    assert.equal(await session.execute("return typeof window.open('https://example.com/')"), 'object');

    await session.execute(`const f = document.createElement('iframe');
      f.id = 'foreign'; f.src = 'data:text/html,<p>x</p>'; document.body.appendChild(f);`);
    await waitFor(() => session.execute("return !!document.getElementById('foreign').contentWindow"));
    await session.switchToFrame(0);
    const inFrame = await session.executeAsync(`const done = arguments[0];
      const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.veskora;
      const bridge = typeof window.__VESKORA_HOST__;
      if (!handler) return done({ bridge, reply: 'no channel' });
      handler.postMessage(JSON.stringify({ nonce: '', kind: 'command', name: 'x', args: {} }))
        .then((r) => done({ bridge, reply: String(r) }), (e) => done({ bridge, reply: 'rejected' }));`);
    await session.switchToFrame(null);
    assert.equal(inFrame.bridge, 'undefined');
    assert.doesNotMatch(inFrame.reply, /"ok":true/);
  });

  it('window operations: resize notifications, minimum size, maximise and minimise', async () => {
    await session.execute(`window.__resizes = 0; window.__VESKORA_HOST__.onResized(() => window.__resizes++);`);
    await session.setWindowRect({ width: 600, height: 400 });
    const small = xWindow('Veskora');
    assert.ok(small.width >= 1000 && small.height >= 640, `${small.width}x${small.height}`);

    assert.deepEqual(await session.windowOp('toggleMaximize'), { value: null });
    await waitFor(async () => (await session.windowOp('isMaximized')).value === true, { what: 'maximised' });
    assert.ok((await session.execute('return window.__resizes')) > 0);
    await session.windowOp('toggleMaximize');
    await waitFor(async () => (await session.windowOp('isMaximized')).value === false, { what: 'restored' });

    assert.deepEqual(await session.windowOp('minimize'), { value: null });
    await waitFor(() => /_NET_WM_STATE_HIDDEN|window state: Iconic/.test(execFileSync('xprop', ['-id', xWindow('Veskora').id], { encoding: 'utf8' })),
      { what: 'minimised' });
    assert.deepEqual(await session.windowOp('startDragging'), { value: null });
  });
});

describe('lifetime and storage', () => {
  it('keeps local storage across restarts and exits when its last window closes', async () => {
    const dataDir = mkdtempSync(path.join(tmpdir(), 'veskora-data-'));
    try {
      let host = await startHost({ env: { VESKORA_DATA_DIR: dataDir } });
      await host.session.execute("localStorage.setItem('veskora-probe', 'kept')");
      assert.deepEqual(await host.session.windowOp('close').catch(() => ({ value: null })), { value: null });
      await waitFor(() => !host.alive(), { what: 'the host to exit' });
      await host.stop();

      host = await startHost({ env: { VESKORA_DATA_DIR: dataDir } });
      assert.equal(await host.session.execute("return localStorage.getItem('veskora-probe')"), 'kept');
      await host.stop();
    } finally {
      rmSync(dataDir, { recursive: true, force: true });
    }
  });
});

describe('start-up failure', () => {
  it('reports a fatal message and exits non-zero when the shell cannot start', async () => {
    const { spawnSync } = await import('node:child_process');
    const { HOST_BINARY } = await import('./webdriver.mjs');
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const run = spawnSync(HOST_BINARY, [], { env, encoding: 'utf8', timeout: 20000 });
    assert.equal(run.status, 1);
    assert.match(run.stderr, /error while running Veskora application: cannot open a display/);
  });
});
