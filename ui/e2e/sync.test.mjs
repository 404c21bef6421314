// The sync client against the real veskora-server: two browser "devices" with
// their own storage share one account through the cloud copy.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { CHROMIUM_ARGS as ARGS } from './chromium.mjs';

const UI = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const SERVER_BIN = process.env.VESKORA_SERVER_BIN ?? join(UI, '..', 'build', 'bin', 'veskora-server');

// The client modules, bundled for the page: the real sync code, nothing mocked.
const ENTRY = `
import * as api from '${UI}/src/lib/cloud/api';
import * as auth from '${UI}/src/lib/cloud/auth';
import * as session from '${UI}/src/lib/cloud/session';
import * as sync from '${UI}/src/lib/cloud/sync';
import * as db from '${UI}/src/lib/store/db';
sync.initCloudSync();
window.client = { ...api, ...auth, ...session, ...sync,
  notes: () => db.DB.notes.map((n) => n.id),
  reviewLog: () => db.DB.reviewLog,
  addLogEntry: (id) => { const s = { repetitions: 0, easeFactor: 2.5, intervalDays: 0, nextReviewDate: '2026-06-01T08:00:00.000Z' }; db.DB.reviewLog.push({ id, cardId: 'rc-gone', time: '2026-06-01T08:00:00.000Z', rating: 'again', difficulty: 'medium', durationMs: 1234, before: s, after: { ...s, intervalDays: 0.01 } }); db.persistDB(); },
  addNote: (id) => { db.DB.notes.unshift({ id, title: id, excerpt: '', source: 'manual', projectId: 'p-home', tags: [], status: 'archived', createdAt: '2026-06-01', favorite: false, content: id }); db.persistDB(); },
};
`;

const collection = (tag) => ({
  version: 1,
  user: { name: tag, email: '', avatar: tag[0] },
  projects: [{ id: 'p-home', name: tag, color: '#6366f1', noteCount: 0, children: [] }],
  notes: [{ id: `n-${tag}`, title: tag, excerpt: '', source: 'manual', projectId: 'p-home', tags: [], status: 'archived', createdAt: '2026-06-01', favorite: false, content: tag }],
  inboxItems: [],
  reviewCards: [],
});

let server;
let origin;
let work;
let script;
let browser;

async function startServer(dir) {
  const child = spawn(SERVER_BIN, ['--listen', '127.0.0.1:0', '--data', join(dir, 'data'), '--web', join(dir, 'web'), '--quiet'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const lines = createInterface({ input: child.stdout });
  const addr = await new Promise((resolveAddr, reject) => {
    child.once('exit', (code) => reject(new Error(`veskora-server exited with ${code}`)));
    lines.on('line', (line) => {
      try {
        const entry = JSON.parse(line);
        if (entry.msg === 'listening') resolveAddr(entry.addr);
      } catch {
        // not a log record
      }
    });
  });
  return { child, origin: `http://${addr}` };
}

/** A device: its own browser storage, the client loaded on the server's origin. */
async function device(seed) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(origin + '/');
  await page.evaluate(([stored]) => {
    localStorage.clear();
    localStorage.setItem('veskora-locale', 'en');
    if (stored) localStorage.setItem('veskora-db-v1', JSON.stringify(stored));
  }, [seed]);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.addScriptTag({ content: script });
  assert.deepEqual(errors, [], 'the client script failed to load');
  const call = (name, ...args) => page.evaluate(([n, a]) => window.client[n](...a), [name, args]);
  const storage = (key) => page.evaluate((k) => localStorage.getItem(k), key);
  return { page, call, storage, context };
}

before(async () => {
  assert.ok(existsSync(SERVER_BIN), `veskora-server not found at ${SERVER_BIN}: build it first (make build)`);
  work = mkdtempSync(join(tmpdir(), 'veskora-sync-e2e-'));
  writeFileSync(join(work, 'entry.js'), ENTRY);
  const web = join(work, 'web');
  await import('node:fs/promises').then((fs) => fs.mkdir(web));
  writeFileSync(join(web, 'index.html'), '<!doctype html><html><head><meta charset="utf-8"></head><body></body></html>');
  ({ child: server, origin } = await startServer(work));
  process.env.VITE_API_BASE_URL = origin;
  await build({
    root: UI,
    configFile: false,
    logLevel: 'warn',
    define: { 'process.env.NODE_ENV': '"production"' },
    build: {
      outDir: join(work, 'bundle'),
      emptyOutDir: true,
      minify: false,
      lib: { entry: join(work, 'entry.js'), formats: ['iife'], name: 'SyncClient', fileName: () => 'client.js' },
      rollupOptions: { output: { inlineDynamicImports: true } },
    },
  });
  script = readFileSync(join(work, 'bundle', 'client.js'), 'utf8');
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ARGS, headless: true });
});

after(async () => {
  await browser?.close();
  server?.kill();
  if (work) rmSync(work, { recursive: true, force: true });
});

describe('sync client against veskora-server', () => {
  const email = `user${Date.now()}@example.org`;
  let laptop;
  let phone;

  it('registers and uploads the local collection to an empty account', async () => {
    laptop = await device(collection('laptop'));
    assert.deepEqual(await laptop.call('signUpCloud', email, 'secret-pw', 'Ada'), { ok: true });
    assert.deepEqual(JSON.parse(await laptop.storage('veskora-auth')), { name: 'Ada', email });
    assert.equal(await laptop.call('syncAfterLogin'), 'uploaded');
    const copy = await laptop.call('apiGetSnapshot');
    assert.equal(copy.ok, true);
    assert.deepEqual(copy.data.notes.map((n) => n.id), ['n-laptop']);
    assert.ok(Number.isFinite(Date.parse(copy.updatedAt)));
  });

  it('maps the service refusals to messages', async () => {
    const other = await device(null);
    assert.deepEqual(await other.call('signInCloud', email, 'wrong-pw'), { ok: false, error: 'Incorrect email or password' });
    assert.deepEqual(await other.call('signUpCloud', email, 'secret-pw', 'Eve'), {
      ok: false,
      error: 'This email is already registered — sign in instead',
    });
    assert.deepEqual(await other.call('signUpCloud', `short${email}`, '123', 'Eve'), {
      ok: false,
      error: 'Password must be at least 6 characters',
    });
    assert.deepEqual(await other.call('signUpCloud', 'not-an-address', 'secret-pw', 'Eve'), { ok: false, error: 'Invalid email format' });
    assert.equal(await other.storage('veskora-auth-token'), null);
    await other.context.close();
  });

  it('signs in on a second device: the cloud copy replaces its collection, which is kept aside', async () => {
    phone = await device(collection('phone'));
    assert.deepEqual(await phone.call('signInCloud', email, 'secret-pw'), { ok: true });
    assert.equal(await phone.call('syncAfterLogin'), 'downloaded');
    assert.deepEqual(await phone.call('notes'), ['n-laptop']);
    const kept = await phone.call('getReplacedLocal');
    assert.equal(kept.reason, 'sign-in');
    assert.deepEqual(kept.snapshot.notes.map((n) => n.id), ['n-phone']);
  });

  it('an upload from one device is pulled by the other', async () => {
    const before = await phone.storage('veskora-last-push-at');
    await phone.call('addNote', 'n-from-phone');
    await phone.call('addLogEntry', 'rl-from-phone');
    // the debounced upload writes a new push stamp when it succeeds
    await phone.page.waitForFunction((b) => localStorage.getItem('veskora-last-push-at') !== b, before, { timeout: 10_000 });
    const cloud = await laptop.call('apiGetSnapshot');
    assert.deepEqual(cloud.data.notes.map((n) => n.id), ['n-from-phone', 'n-laptop']);
    // The laptop's own upload was moments ago; only a copy stamped more than
    // three seconds after it counts as newer, so move its stamp back.
    await laptop.page.evaluate(() => localStorage.setItem('veskora-last-push-at', String(Date.now() - 60_000)));
    assert.equal(await laptop.call('pullCloudIfNewer'), true);
    assert.deepEqual(await laptop.call('notes'), ['n-from-phone', 'n-laptop']);
    // the review log travels whole, as the service keeps the snapshot as sent
    assert.deepEqual(cloud.data.reviewLog, await phone.call('reviewLog'));
    assert.deepEqual(await laptop.call('reviewLog'), await phone.call('reviewLog'));
    assert.deepEqual((await laptop.call('reviewLog')).map((e) => e.id), ['rl-from-phone']);
    // within the minute, no second attempt
    assert.equal(await laptop.call('pullCloudIfNewer'), false);
  });

  it('signs out: the token stops working at the service and locally nothing authenticates', async () => {
    const token = await laptop.storage('veskora-auth-token');
    await laptop.call('signOutCloud');
    assert.equal(await laptop.storage('veskora-auth-token'), null);
    assert.equal(await laptop.storage('veskora-auth'), null);
    assert.deepEqual(await laptop.call('notes'), ['n-from-phone', 'n-laptop']);
    assert.equal(await laptop.call('pushCloudSnapshot'), false);
    await laptop.page.evaluate((t) => localStorage.setItem('veskora-auth-token', t), token);
    assert.equal(await laptop.call('apiMe'), null);
  });

  it('a device holding a session the service no longer accepts is signed out by the start-up check', async () => {
    // The phone's token is revoked behind its back, as an expired one would be.
    const token = await phone.storage('veskora-auth-token');
    const res = await fetch(origin + '/api/auth/logout', { method: 'POST', headers: { Authorization: `Bearer ${token}` } });
    assert.ok(res.ok);
    assert.equal(await phone.call('syncAfterLogin'), 'offline');
    await phone.call('initAuthSync');
    await phone.page.waitForFunction(() => localStorage.getItem('veskora-auth-token') === null, null, { timeout: 10_000 });
    assert.equal(await phone.storage('veskora-auth'), null);
    assert.deepEqual(await phone.call('notes'), ['n-from-phone', 'n-laptop']);
  });

  it('deletes the cloud copy', async () => {
    const tablet = await device(null);
    assert.deepEqual(await tablet.call('signInCloud', email, 'secret-pw'), { ok: true });
    assert.equal(await tablet.call('clearCloudSnapshot'), true);
    const copy = await tablet.call('apiGetSnapshot');
    assert.deepEqual([copy.ok, copy.data], [true, null]);
    await tablet.context.close();
  });
});
