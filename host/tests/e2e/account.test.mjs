// The settings screen inside the real desktop host: the whole self-update loop
// from the About section against veskora-server serving a release made by
// tools/release/make-release, and the sync-server setting switched between
// two real servers.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const BUILT = process.env.VESKORA_BINARY ?? path.join(REPO, 'build/bin/veskora');
const SERVER_BIN = process.env.VESKORA_SERVER_BIN ?? path.join(REPO, 'build/bin/veskora-server');
const MAKE_RELEASE = path.join(REPO, 'tools/release/make-release');
const OLD = '1.2.1';
const NEW = '1.2.2';

// The app under test is a copy, so an install never touches the build.
const work = mkdtempSync(path.join(tmpdir(), 'veskora-account-'));
const exe = path.join(work, 'app', 'veskora');
mkdirSync(path.dirname(exe));
copyFileSync(BUILT, exe);
execFileSync('chmod', ['755', exe]);
process.env.VESKORA_BINARY = exe;
const { startHost, waitFor } = await import('./webdriver.mjs');

/**
 * The next release: the same program with its version text changed in place
 * (same length), so the installed app reports the new version as a real build would.
 */
function nextVersionBinary() {
  const bytes = readFileSync(BUILT);
  const from = Buffer.from(`${OLD}\0`);
  let found = 0;
  for (let at = bytes.indexOf(from); at !== -1; at = bytes.indexOf(from, at + 1)) {
    bytes.write(NEW, at, 'latin1');
    found++;
  }
  assert.equal(found, 1, `the version text ${OLD} once in ${BUILT}`);
  const file = path.join(work, 'veskora-next');
  writeFileSync(file, bytes, { mode: 0o755 });
  return file;
}

const servers = [];
async function startServer(name, extra = []) {
  const child = spawn(SERVER_BIN, ['--listen', '127.0.0.1:0', '--data', path.join(work, name), '--quiet', ...extra], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  servers.push(child);
  const addr = await new Promise((ok, fail) => {
    child.once('exit', (code) => fail(new Error(`veskora-server exited with ${code}`)));
    createInterface({ input: child.stdout }).on('line', (line) => {
      try {
        const entry = JSON.parse(line);
        if (entry.msg === 'listening') ok(entry.addr);
      } catch {
        // not a log record
      }
    });
  });
  return `http://${addr}`;
}

const pidsOf = (file) => {
  try {
    return execFileSync('pgrep', ['-f', `^${file}( |$)`], { encoding: 'utf8' }).trim().split(/\s+/).map(Number);
  } catch {
    return [];
  }
};

/** The host on its own data folder, settled in English on `route`. */
async function launch({ env = {}, route = '/settings', data = path.join(work, 'data-' + Date.now()) } = {}) {
  const host = await startHost({ env: { VESKORA_DATA_DIR: data, ...env } });
  const { session } = host;
  await waitFor(async () => (await session.execute('return document.readyState')) === 'complete', { what: 'the start page' });
  await session.execute(
    `localStorage.setItem('veskora-locale', 'en');
     localStorage.setItem('veskora-sample-asked', '1');
     location.assign(arguments[0]);`,
    route,
  );
  await waitFor(() => session.execute("return document.readyState === 'complete' && !!document.querySelector('.settings-nav, .login-card')"), {
    what: route,
  });
  return host;
}

/** Clicks the first button (or tab) whose text is `label` inside `scope`. */
function clickButton(session, label, scope = 'body') {
  return session.execute(
    `const [scope, label] = arguments;
     const b = [...document.querySelector(scope).querySelectorAll('button')].find((e) => e.textContent.trim() === label);
     if (!b) return false;
     b.click();
     return true;`,
    scope,
    label,
  );
}

const text = (session, selector) => session.execute(`return document.querySelector(arguments[0])?.textContent ?? null`, selector);

function setInput(session, selector, value) {
  // React follows the native setter plus an input event, as typing does.
  return session.execute(
    `const [sel, value] = arguments;
     const el = document.querySelector(sel);
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, value);
     el.dispatchEvent(new Event('input', { bubbles: true }));`,
    selector,
    value,
  );
}

async function openSection(session, name) {
  assert.ok(await clickButton(session, name, '.settings-nav'), `section ${name}`);
}

after(() => {
  for (const s of servers) s.kill();
  rmSync(work, { recursive: true, force: true });
});

describe('self-update from the About section', () => {
  let feed;
  let publicKey;

  before(async () => {
    execFileSync('minisign', ['-G', '-W', '-p', path.join(work, 'release.pub'), '-s', path.join(work, 'release.key')], { stdio: 'ignore' });
    publicKey = readFileSync(path.join(work, 'release.pub')).toString('base64');
    const releases = path.join(work, 'releases');
    feed = await startServer('feed', ['--releases', releases]);
    execFileSync(MAKE_RELEASE, ['--binary', nextVersionBinary(), '--version', NEW, '--secret-key', path.join(work, 'release.key'),
      '--base-url', feed, '--out', releases], { stdio: 'ignore' });
  });

  it('finds, verifies and installs the release; the relaunched app is the new version', async () => {
    const data = path.join(work, 'data-update');
    const env = { VESKORA_UPDATE_BASE_URL: feed, VESKORA_UPDATE_PUBKEY: publicKey };
    const host = await launch({ env, data });
    const { session } = host;
    try {
      await openSection(session, 'About');
      assert.equal(await text(session, '.about-version'), `Desktop v${OLD}`);
      const original = readFileSync(exe);
      // The install ends the process, possibly before the driver hears back.
      await clickButton(session, 'Check for updates').catch(() => {});
      await waitFor(() => !readFileSync(exe).equals(original), { timeout: 30000, what: 'the executable to be replaced' });
      await waitFor(() => !host.alive(), { timeout: 15000, what: 'the old process to exit' });
      // the new version started on its own, with the old one's arguments
      await waitFor(() => pidsOf(exe).length > 0, { timeout: 15000, what: 'the relaunched app' });
    } finally {
      await host.stop();
      for (const pid of pidsOf(exe)) process.kill(pid, 'SIGTERM');
    }
    assert.deepEqual(readFileSync(exe), readFileSync(path.join(work, 'veskora-next')));

    const again = await launch({ env, data });
    try {
      await openSection(again.session, 'About');
      assert.equal(await text(again.session, '.about-version'), `Desktop v${NEW}`);
      // the running version is the newest: a check now finds nothing
      await clickButton(again.session, 'Check for updates');
      await waitFor(async () => (await text(again.session, '.toast-message')) === "You're on the latest version", { what: 'the latest message' });
    } finally {
      await again.stop();
    }
  });

  it('a build without a signing key says so instead of offering a check', async (t) => {
    const host = await launch();
    try {
      const { value } = await host.session.invoke('update_status', {});
      if (value.signed) return t.skip('this build carries a signing key');
      await openSection(host.session, 'About');
      await waitFor(() => text(host.session, '.about-note'), { what: 'the note' });
      assert.match(await text(host.session, '.about-note'), /no update signing key/);
      assert.equal(await clickButton(host.session, 'Check for updates'), false);
    } finally {
      await host.stop();
    }
  });
});

describe('the sync server setting', () => {
  it('checks an address before keeping it, signs in there, and signs out before switching back', async () => {
    const [first, second] = [await startServer('first'), await startServer('second')];
    const email = `desk${Date.now()}@example.org`;
    const host = await launch({ route: '/settings' });
    const { session } = host;
    const stored = () => session.execute("return localStorage.getItem('veskora-sync-server')");
    const waitReload = (what) =>
      waitFor(() => session.execute("return window.__mark === undefined && document.readyState === 'complete' && !!document.querySelector('.settings-nav')"), { what });
    try {
      await openSection(session, 'Account');
      // nothing answers here: refused with a reason, the input kept
      await setInput(session, 'input[name=sync-server]', 'http://127.0.0.1:9');
      await clickButton(session, 'Check & save');
      await waitFor(() => text(session, '.settings-error'), { what: 'the refusal' });
      assert.match(await text(session, '.settings-error'), /Could not reach that server/);
      assert.equal(await stored(), null);
      assert.equal(await session.execute("return document.querySelector('input[name=sync-server]').value"), 'http://127.0.0.1:9');

      await setInput(session, 'input[name=sync-server]', `${first}/`);
      await session.execute('window.__mark = 1');
      await clickButton(session, 'Check & save');
      await waitReload('the reload after saving');
      assert.equal(await stored(), first);

      // sign up: the account is made on the chosen server
      await session.execute("location.assign('/login')");
      await waitFor(() => session.execute("return !!document.querySelector('.login-card')"), { what: 'the login screen' });
      await clickButton(session, 'Sign up', '.login-switch');
      await setInput(session, 'input[name=name]', 'Desk');
      await setInput(session, 'input[name=email]', email);
      await setInput(session, 'input[name=password]', 'secret-pw');
      await setInput(session, 'input[name=confirm]', 'secret-pw');
      await session.execute("document.querySelector('.login-agree-check').click()");
      await session.execute("document.querySelector('.login-submit').click()");
      await waitFor(() => session.execute("return location.pathname === '/' && !!localStorage.getItem('veskora-auth-token')"), {
        what: 'the sign-up',
        timeout: 20000,
      });
      const login = (base) =>
        fetch(`${base}/api/auth/login`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ email, password: 'secret-pw' }) });
      assert.equal((await login(first)).status, 200);
      assert.notEqual((await login(second)).status, 200);

      // switching while signed in asks first; cancel keeps everything
      await session.execute("location.assign('/settings')");
      await waitFor(() => session.execute("return !!document.querySelector('.settings-nav')"), { what: 'settings' });
      await openSection(session, 'Account');
      await setInput(session, 'input[name=sync-server]', second);
      await clickButton(session, 'Check & save');
      await waitFor(() => session.execute("return !!document.querySelector('.confirm-dialog')"), { what: 'the confirmation' });
      await clickButton(session, 'Cancel', '.confirm-dialog');
      assert.equal(await stored(), first);
      assert.ok(await session.execute("return !!localStorage.getItem('veskora-auth-token')"));

      await clickButton(session, 'Check & save');
      await waitFor(() => session.execute("return !!document.querySelector('.confirm-dialog')"), { what: 'the confirmation' });
      await session.execute('window.__mark = 1');
      await clickButton(session, 'Sign out and change', '.confirm-dialog');
      await waitReload('the reload after switching');
      assert.equal(await stored(), second);
      assert.equal(await session.execute("return localStorage.getItem('veskora-auth-token')"), null);
      assert.equal(await session.execute("return localStorage.getItem('veskora-auth')"), null);
    } finally {
      await host.stop();
    }
  });
});
