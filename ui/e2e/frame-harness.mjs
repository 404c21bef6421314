// Shared by the frame and review tests: the web build served the way users
// get it (veskora-server when it is built, else the static page server), and
// a fresh headless Chromium profile per browser.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serveDir } from './static-server.mjs';
import { CHROMIUM_ARGS as ARGS } from './chromium.mjs';

export const UI = resolve(dirname(fileURLToPath(import.meta.url)), '..');
export const DIST = join(UI, 'dist');
const SERVER_BIN = process.env.VESKORA_SERVER_BIN ?? join(UI, '..', 'build', 'bin', 'veskora-server');


async function startVeskoraServer(args) {
  const data = mkdtempSync(join(tmpdir(), 'veskora-frame-data-'));
  const child = spawn(SERVER_BIN, ['--listen', '127.0.0.1:0', '--data', data, '--web', DIST, '--quiet', ...args], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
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
  return {
    url: `http://${addr}`,
    close: async () => {
      child.kill('SIGTERM');
      await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
      rmSync(data, { recursive: true, force: true });
    },
  };
}

/** Serves ui/dist; `kind` says which server answered. `args` go to veskora-server only. */
export async function serveWebBuild({ args = [] } = {}) {
  if (!existsSync(join(DIST, 'review.html'))) throw new Error('ui/dist is missing: run `npm run build` in ui/ first');
  if (existsSync(SERVER_BIN)) return { kind: 'veskora-server', ...(await startVeskoraServer(args)) };
  return { kind: 'static', ...(await serveDir(DIST)) };
}

/** A browser with its own fresh profile; close() removes the profile. */
export async function launchBrowser(options = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'veskora-frame-profile-'));
  const context = await chromium.launchPersistentContext(dir, {
    executablePath: '/usr/bin/chromium',
    args: ARGS,
    headless: true,
    viewport: { width: 1280, height: 800 },
    ...options,
  });
  return {
    context,
    close: async () => {
      await context.close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

const DAY = 86_400_000;

/** A card record; `dueIn` is in days from now (negative: overdue). */
export function card(id, fields = {}) {
  const { dueIn = 0, ...rest } = fields;
  return {
    id,
    noteId: null,
    projectId: 'p-a',
    noteTitle: '',
    type: 'question',
    question: `Question ${id}`,
    answer: `Answer ${id}`,
    difficulty: 'medium',
    lastReview: 'new',
    nextReview: 'today',
    repetitions: 0,
    easeFactor: 2.5,
    intervalDays: 0,
    nextReviewDate: new Date(Date.now() + dueIn * DAY).toISOString(),
    ...rest,
  };
}

/** A stored collection with projects A (child A1) and B. */
export function collection({ cards = [], notes = [], inboxItems = [] } = {}) {
  return {
    version: 1,
    user: { name: 'Me', email: '', avatar: 'M' },
    projects: [
      { id: 'p-a', name: 'Alpha', color: '#6366f1', noteCount: 1, children: [{ id: 'p-a1', name: 'Quantum child', color: '#8b5cf6', noteCount: 0 }] },
      { id: 'p-b', name: 'Beta', color: '#22c55e', noteCount: 0, children: [] },
    ],
    notes,
    inboxItems,
    reviewCards: cards,
  };
}

/**
 * Opens `path` on a fresh origin state: storage cleared and seeded with
 * `local` (key → value; objects are stored as JSON) before any page script.
 */
export async function openSeeded(context, origin, path, local = {}) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await seedStorage(page, origin, local);
  await page.goto(origin + path);
  return { page, errors };
}

/**
 * Clears the origin's storage, the collection's database included, and seeds
 * local storage; a collection under "veskora-db-v1" moves into the database
 * when the app next loads.
 */
export async function seedStorage(page, origin, local = {}) {
  await page.goto(origin + '/404-seed');
  await page.evaluate(async (entries) => {
    localStorage.clear();
    sessionStorage.clear();
    for (const [k, v] of entries) localStorage.setItem(k, typeof v === 'string' ? v : JSON.stringify(v));
    await new Promise((resolve, reject) => {
      const req = indexedDB.deleteDatabase('veskora');
      req.onsuccess = resolve;
      // pages of earlier tests close their connection when asked (versionchange)
      req.onerror = () => reject(req.error);
    });
  }, Object.entries(local));
}

/** The collection as the page's database holds it, once the page's pending changes are written. */
export async function storedDB(page) {
  return page.evaluate(readStoredCollection);
}

/** Runs in the page: reads the database's entries back into a snapshot (the layout of records.ts). */
export async function readStoredCollection() {
  if (window.__veskoraFlush) await window.__veskoraFlush();
  const entries = await new Promise((resolve, reject) => {
    const open = indexedDB.open('veskora');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains('entries')) return resolve(new Map());
      const store = db.transaction('entries').objectStore('entries');
      const keys = store.getAllKeys();
      const values = store.getAll();
      values.onsuccess = () => {
        db.close();
        resolve(new Map(keys.result.map((k, i) => [k, values.result[i]])));
      };
      values.onerror = () => reject(values.error);
    };
  });
  if (!entries.has('v')) return null;
  // "v" is the layout of the entries; the collection they hold is of version 1
  const out = { version: 1 };
  if (entries.has('u')) out.user = JSON.parse(entries.get('u'));
  for (const [list, name] of [['p', 'projects'], ['n', 'notes'], ['i', 'inboxItems'], ['c', 'reviewCards'], ['l', 'reviewLog']]) {
    const order = JSON.parse(entries.get('o/' + list) ?? '[]');
    // a chunk is kept as its array of records (or, in an older database, its text)
    out[name] = order.flatMap((id) => {
      const chunk = entries.get(`k/${list}/${id}`);
      return typeof chunk === 'string' ? JSON.parse(chunk) : chunk;
    });
  }
  return out;
}
