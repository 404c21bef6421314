// Settings, login and the legal pages in Chromium against the real
// veskora-server serving the web build on a port of its own choosing: every
// service call must go to that server, not to an address fixed at build time.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createServer } from 'node:net';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS } from './chromium.mjs';
import { collection, DIST, openSeeded, seedStorage, storedDB, UI } from './frame-harness.mjs';

const SERVER_BIN = process.env.VESKORA_SERVER_BIN ?? join(UI, '..', 'build', 'bin', 'veskora-server');
const PASSWORD = 'secret-pw';
const note = (id) => ({ id, title: id, excerpt: '', source: 'manual', projectId: 'p-a', tags: [], status: 'archived', createdAt: '2026-06-01', favorite: false, content: `# ${id}` });
const SEED = collection({ notes: [note('n-laptop')] });
const SETTLED = { 'veskora-locale': 'en', 'veskora-sample-asked': '1' };

const work = mkdtempSync(join(tmpdir(), 'veskora-account-e2e-'));
const servers = [];
let browser;

function freePort() {
  return new Promise((ok) => {
    const srv = createServer().listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => ok(port));
    });
  });
}

// A later --listen in `extra` wins over the first.
async function startServer(name, extra = []) {
  const child = spawn(SERVER_BIN, ['--listen', '127.0.0.1:0', '--data', join(work, name), '--web', DIST, '--quiet', ...extra], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  servers.push(child);
  const lines = createInterface({ input: child.stdout });
  const addr = await new Promise((ok, fail) => {
    child.once('exit', (code) => fail(new Error(`veskora-server exited with ${code}`)));
    lines.on('line', (line) => {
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

/** A device: its own storage, and a record of every request the page made. */
async function device() {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const requests = [];
  context.on('request', (r) => requests.push(r.url()));
  return { context, requests, close: () => context.close() };
}

async function fillLogin(page, { mode = 'login', email, password = PASSWORD, name = 'Ada', agree = true }) {
  if (mode === 'register') {
    await page.getByRole('tab', { name: 'Sign up' }).click();
    await page.locator('input[name=name]').fill(name);
    await page.locator('input[name=confirm]').fill(password);
  }
  await page.locator('input[name=email]').fill(email);
  await page.locator('input[name=password]').fill(password);
  if (agree) await page.locator('.login-agree-check').click();
  await page.locator('.login-submit').click();
}

const fieldErrors = (page) => page.locator('.login-field-error').allTextContents();
// A toast with exactly this text appears (an older one may still be showing).
const expectToast = (page, text) => page.locator('.toast-message').filter({ hasText: new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`) }).waitFor({ timeout: 5000 });

async function openSection(page, name) {
  await page.locator('.settings-nav-item', { hasText: name }).click();
}

let origin;

before(async () => {
  assert.ok(existsSync(SERVER_BIN), `veskora-server not found at ${SERVER_BIN}: build it first`);
  assert.ok(existsSync(join(DIST, 'login.html')), 'ui/dist is missing: run `npm run build` in ui/ first');
  origin = await startServer('main');
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS, headless: true });
});
after(async () => {
  await browser?.close();
  for (const s of servers) s.kill();
  rmSync(work, { recursive: true, force: true });
});

describe('an account across two devices', () => {
  const email = `ada${Date.now()}@example.org`;

  it('registers, signs out and in again, and a second device receives the collection', async () => {
    const laptop = await device();
    try {
      const { page } = await openSeeded(laptop.context, origin, '/login', { ...SETTLED, 'veskora-db-v1': SEED });
      await fillLogin(page, { mode: 'register', email });
      await page.waitForURL(`${origin}/`);
      assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('veskora-auth'))), { name: 'Ada', email });

      // sign out through the user menu, then in again from the login screen
      await page.locator('.nav-user').click();
      await page.getByRole('menuitem', { name: 'Sign out' }).click();
      await page.waitForURL(`${origin}/login`);
      assert.equal(await page.evaluate(() => localStorage.getItem('veskora-auth-token')), null);
      await fillLogin(page, { email });
      await page.waitForURL(`${origin}/`);

      await page.goto(`${origin}/settings`);
      await openSection(page, 'Account');
      assert.equal(await page.locator('.account-cloud-status.on').textContent(), `Cloud account · ${email}Data syncs automatically`);
      await openSection(page, 'Data');
      await page.getByRole('button', { name: 'Sync now' }).click();
      await expectToast(page, 'Synced to cloud');

      // every service call went to the server that served the page
      const calls = laptop.requests.filter((u) => /\/api\/|\/event|\/fetch\?/.test(u));
      assert.ok(calls.some((u) => u.startsWith(`${origin}/api/auth/register`)));
      assert.deepEqual(calls.filter((u) => !u.startsWith(origin)), []);
    } finally {
      await laptop.close();
    }

    const phone = await device();
    try {
      const { page } = await openSeeded(phone.context, origin, '/login', SETTLED);
      await fillLogin(page, { email });
      await page.waitForURL(`${origin}/`);
      assert.deepEqual((await storedDB(page)).notes.map((n) => n.id), ['n-laptop']);
    } finally {
      await phone.close();
    }
  });

  it('a server that names a public address sends its pages there', async () => {
    // "front" serves the pages and names "named" as the service, which lets front's pages call it.
    const port = await freePort();
    const named = await startServer('named', ['--allow-origin', `http://127.0.0.1:${port}`]);
    const front = await startServer('front', ['--listen', `127.0.0.1:${port}`, '--public-url', `${named}/`]);
    const d = await device();
    try {
      const { page } = await openSeeded(d.context, front, '/login', SETTLED);
      await fillLogin(page, { mode: 'register', email: `front${email}` });
      await page.waitForURL(`${front}/`);
      assert.ok(d.requests.includes(`${named}/api/auth/register`));
      assert.ok(!d.requests.some((u) => u.startsWith(`${front}/api/`)));
    } finally {
      await d.close();
    }
  });
});

describe('login screen', () => {
  let d;
  let page;
  before(async () => {
    d = await device();
    ({ page } = await openSeeded(d.context, origin, '/login', SETTLED));
  });
  after(() => d.close());

  it('checks every field at once and sends nothing while any rule fails', async () => {
    const before = d.requests.length;
    await page.getByRole('tab', { name: 'Sign up' }).click();
    await page.locator('.login-submit').click();
    assert.deepEqual(await fieldErrors(page), [
      'Enter a nickname',
      'Enter a valid email address',
      'Password must be at least 6 characters',
      'Please read and agree to the Terms and Privacy Policy',
    ]);
    // switching keeps what was typed and clears the messages
    await page.locator('input[name=email]').fill(' ada@example.org');
    await page.locator('input[name=password]').fill('12345');
    await page.getByRole('tab', { name: 'Sign in' }).click();
    assert.deepEqual(await fieldErrors(page), []);
    assert.equal(await page.locator('input[name=email]').inputValue(), ' ada@example.org');
    await page.locator('.login-agree-check').click();
    await page.locator('.login-submit').click();
    assert.deepEqual(await fieldErrors(page), ['Enter a valid email address', 'Password must be at least 6 characters']);
    assert.deepEqual(d.requests.slice(before).filter((u) => u.includes('/api/')), []);
  });

  it('shows the service refusal in the banner and keeps the inputs', async () => {
    await page.locator('input[name=email]').fill('nobody@example.org');
    await page.locator('input[name=password]').fill('wrong-password');
    await page.locator('.login-submit').click();
    assert.equal(await page.locator('.login-banner-error').textContent(), 'Incorrect email or password');
    assert.equal(await page.locator('input[name=password]').inputValue(), 'wrong-password');
  });

  it('links both legal documents, which link back and to each other, in the chosen language', async () => {
    const [terms] = await Promise.all([d.context.waitForEvent('page'), page.getByRole('link', { name: '《Terms of Service》' }).click()]);
    await terms.waitForLoadState();
    assert.equal(await terms.locator('.legal-title').textContent(), 'Terms of Service');
    assert.equal(await terms.locator('.legal-body h2').count(), 8);
    await terms.getByRole('link', { name: '《Privacy Policy》' }).click();
    await terms.waitForURL(`${origin}/legal/privacy`);
    assert.equal(await terms.locator('.legal-title').textContent(), 'Privacy Policy');
    assert.equal(await terms.locator('.legal-body h2').count(), 9);
    await terms.getByRole('link', { name: 'Back to sign in' }).click();
    await terms.waitForURL(`${origin}/login`);
    await terms.close();
  });

  it('switches language and theme in place, and skipping reaches the inbox with no session', async () => {
    await page.getByRole('button', { name: '中文' }).click();
    assert.equal(await page.locator('.login-title').textContent(), '欢迎回来');
    await page.getByRole('button', { name: '深色' }).click();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
    await page.getByRole('button', { name: '跳过登录，直接使用 →' }).click();
    await page.waitForURL(`${origin}/`);
    assert.equal(await page.evaluate(() => localStorage.getItem('veskora-auth-token')), null);
  });
});

describe('settings → data', () => {
  let d;
  let page;
  before(async () => {
    d = await device();
    ({ page } = await openSeeded(d.context, origin, '/settings', { ...SETTLED, 'veskora-db-v1': SEED }));
    await openSection(page, 'Data');
  });
  after(() => d.close());

  const stored = async () => JSON.stringify(await storedDB(page));
  const importFile = (name, text) => page.locator('[data-testid=import-file]').setInputFiles({ name, mimeType: 'application/json', buffer: Buffer.from(text) });

  it('exports the collection and imports it back to the same bytes', async () => {
    const original = await stored();
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Export JSON' }).click()]);
    assert.match(download.suggestedFilename(), /^veskora-export-\d{4}-\d{2}-\d{2}\.json$/);
    const file = readFileSync(await download.path(), 'utf8');
    assert.deepEqual(Object.keys(JSON.parse(file)), ['exportedAt', 'user', 'projects', 'notes', 'reviewCards', 'inbox', 'reviewLog']);

    // another collection in its place, then the export brought back
    await seedStorage(page, origin, { ...SETTLED, 'veskora-db-v1': collection() });
    await page.goto(origin + '/settings');
    await openSection(page, 'Data');
    assert.deepEqual((await storedDB(page)).notes, []);
    await importFile('backup.json', file);
    // The import reloads the page once the collection is on disk; the page
    // already loaded would satisfy a load-state check before that reload.
    const reloaded = page.waitForEvent('load');
    await page.getByRole('button', { name: 'Overwrite & import' }).click();
    await reloaded;
    await page.locator('.settings-nav').waitFor();
    assert.equal(await stored(), original);
  });

  it('refuses a malformed file and a file that is no backup, changing nothing', async () => {
    await openSection(page, 'Data');
    const before = await stored();
    for (const [text, message] of [
      ['{"projects": [', 'Import failed: file parse error'],
      ['{"projects": [], "notes": {}, "reviewCards": []}', 'Import failed: not a valid Veskora backup file'],
    ]) {
      await importFile('x.json', text);
      await expectToast(page, message);
      assert.equal(await page.locator('.confirm-dialog').count(), 0);
    }
    assert.equal(await stored(), before);
  });

  it('restores the demo data after asking', async () => {
    await page.getByRole('button', { name: 'Restore' }).first().click();
    await page.getByRole('button', { name: 'Cancel' }).click();
    assert.deepEqual((await storedDB(page)).notes.map((n) => n.id), ['n-laptop']);
    await page.getByRole('button', { name: 'Restore' }).first().click();
    await Promise.all([page.waitForEvent('load'), page.getByRole('button', { name: 'Clear and restore' }).click()]);
    const db = await storedDB(page);
    assert.equal(db.notes.length, 1);
    assert.notEqual(db.notes[0].id, 'n-laptop');
  });

  it('lists the copy kept when a cloud copy replaced local data, downloads and restores it', async () => {
    await page.evaluate((snapshot) => {
      localStorage.setItem('veskora-db-v1-replaced-by-cloud', JSON.stringify({ savedAt: '2026-03-04T05:06:07.000Z', reason: 'pull', snapshot }));
    }, SEED);
    await page.reload();
    await openSection(page, 'Data');
    const row = page.locator('.kept-copy');
    assert.match(await row.textContent(), /Local data replaced by a cloud copy.*2026.*Replaced by a newer cloud copy during sync/);
    const [download] = await Promise.all([page.waitForEvent('download'), row.getByRole('button', { name: 'Download' }).click()]);
    assert.deepEqual(JSON.parse(readFileSync(await download.path(), 'utf8')), SEED);
    await row.getByRole('button', { name: 'Restore' }).click();
    await Promise.all([page.waitForEvent('load'), page.locator('.confirm-dialog').getByRole('button', { name: 'Restore' }).click()]);
    assert.deepEqual((await storedDB(page)).notes.map((n) => n.id), ['n-laptop']);
  });
});

describe('settings → appearance and account', () => {
  it('saves the profile by its rules, and resetting preferences leaves the language', async () => {
    const d = await device();
    try {
      const { page } = await openSeeded(d.context, origin, '/settings', { ...SETTLED, 'veskora-theme': 'dark' });
      await openSection(page, 'Account');
      await page.locator('.settings-field input').first().fill('  ');
      await page.getByRole('button', { name: 'Save changes' }).click();
      await expectToast(page, 'Please enter a nickname');
      await page.locator('.settings-field input').first().fill('zoe');
      await page.locator('input[type=email]').fill('zoe@example');
      await page.getByRole('button', { name: 'Save changes' }).click();
      await expectToast(page, 'Please enter a valid email');
      await page.locator('input[type=email]').fill('zoe@example.org');
      await page.getByRole('button', { name: 'Save changes' }).click();
      await expectToast(page, 'Account info saved');
      assert.equal(await page.locator('.account-avatar').textContent(), 'Z');
      assert.deepEqual((await storedDB(page)).user, { name: 'zoe', email: 'zoe@example.org', avatar: 'z' });

      await openSection(page, 'Data');
      await page.getByRole('button', { name: 'Reset', exact: true }).click();
      await page.locator('.confirm-dialog').getByRole('button', { name: 'Reset' }).click();
      await expectToast(page, 'Local preferences reset');
      assert.equal(await page.evaluate(() => localStorage.getItem('veskora-theme')), 'system');
      assert.equal(await page.evaluate(() => localStorage.getItem('veskora-locale')), 'en');

      await openSection(page, 'About');
      assert.equal(await page.locator('.about-version').textContent(), 'Web · runs in your browser');
      assert.equal(await page.getByRole('button', { name: 'Check for updates' }).count(), 0);
    } finally {
      await d.close();
    }
  });
});
