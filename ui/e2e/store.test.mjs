// The collection's database in a real Chromium: the backend cases on
// IndexedDB, a kill in the middle of a burst of ratings, the move from a
// local-storage collection at the quota limit, and a 100 MB collection.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { CHROMIUM_ARGS, CHROMIUM_PATH } from './chromium.mjs';
import { serveDir } from './static-server.mjs';

const UI = resolve(dirname(fileURLToPath(import.meta.url)), '..');

// The real store modules, bundled for the page; nothing mocked.
const ENTRY = `
import { indexedDbBackend } from '${UI}/src/lib/store/backend-idb';
import * as db from '${UI}/src/lib/store/db';
import { RecordTracker } from '${UI}/src/lib/store/records';
import { rateCard } from '${UI}/src/app/review/ReviewScreen';
import { searchCollection } from '${UI}/src/components/search';
import { backendCases } from '${UI}/e2e/store-backend-cases.mjs';

const card = (i) => ({ id: 'c' + i, noteId: null, noteTitle: '', type: 'question', question: 'q' + i, answer: 'a', difficulty: 'medium',
  lastReview: 'new', nextReview: 'today', repetitions: 0, easeFactor: 2.5, intervalDays: 0, nextReviewDate: '2026-01-01T00:00:00.000Z' });
const base = (over) => ({ version: 1, user: { name: 'Ada', email: '', avatar: 'A' },
  projects: [{ id: 'p-home', name: 'Home', color: '#6366f1', noteCount: 0, children: [] }], notes: [], inboxItems: [], reviewCards: [], ...over });

window.store = {
  caseCount: backendCases.length,
  async runCase(i) {
    try {
      await backendCases[i].run(indexedDbBackend(indexedDB, 'veskora-case-' + i));
      return { name: backendCases[i].name, error: null };
    } catch (e) {
      return { name: backendCases[i].name, error: String(e && e.message || e) };
    }
  },
  hydrate: () => db.ensureDBHydrated(),
  health: () => db.getStoreHealth(),
  snapshotText: () => JSON.stringify(db.buildSnapshot()),
  ratings: () => db.DB.reviewCards.map((c) => c.repetitions),
  async seedCards(n) {
    db.applySnapshot(base({ reviewCards: Array.from({ length: n }, (_, i) => card(i)) }));
    return db.flushDB();
  },
  /** Rates card after card, one every few milliseconds, the way the review screen saves them. */
  burst(everyMs) {
    let i = 0;
    const next = () => {
      if (i >= db.DB.reviewCards.length) return;
      rateCard(db.DB.reviewCards[i++], 'good');
      setTimeout(next, everyMs);
    };
    next();
  },
  async seedBig(notes, imageChars) {
    const image = 'data:image/png;base64,' + 'A'.repeat(imageChars);
    for (let i = 0; i < notes; i++) {
      db.DB.notes.push({ id: 'big' + i, title: 'Picture ' + i, excerpt: '', source: 'manual', projectId: 'p-home', tags: [],
        status: 'archived', createdAt: '2026-01-01', favorite: false, content: 'marker' + i + 'z ![](' + image + ')' });
    }
    db.persistDB();
    const start = performance.now();
    const ok = await db.flushDB();
    return { ok, ms: performance.now() - start };
  },
  /** Stores the collection one entry per record, the layout of earlier versions. */
  async seedOneEntryPerRecord(n) {
    const puts = [['v', '1'], ['u', JSON.stringify({ name: 'Ada', email: '', avatar: 'A' })], ['o/c', JSON.stringify(Array.from({ length: n }, (_, i) => 'k' + i))]];
    for (let i = 0; i < n; i++) puts.push(['r/c/k' + i, JSON.stringify(card(i))]);
    return (await indexedDbBackend().commit(puts, [])).ok;
  },
  /**
   * Stores n cards the way the first version of the database held them (its
   * version 1, every value a text): in chunks, or one entry per record.
   */
  async seedDatabaseVersion1(layout, n) {
    const cards = Array.from({ length: n }, (_, i) => card(i));
    const puts = layout === 'chunks'
      ? new RecordTracker().changes({ ...base({ reviewCards: cards }), reviewLog: [] }, true).puts
      : [['v', '1'], ['u', JSON.stringify(base({}).user)], ['o/c', JSON.stringify(cards.map((c) => c.id))], ...cards.map((c) => ['r/c/' + c.id, JSON.stringify(c)])];
    const idb = await new Promise((resolve, reject) => {
      const req = indexedDB.open('veskora', 1);
      req.onupgradeneeded = () => req.result.createObjectStore('entries');
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
    });
    const tx = idb.transaction('entries', 'readwrite');
    for (const [k, v] of puts) tx.objectStore('entries').put(v, k);
    await new Promise((resolve, reject) => { tx.oncomplete = resolve; tx.onabort = () => reject(tx.error); });
    idb.close();
    return puts.length;
  },
  /** The database's version and, per kind of entry, the forms its values have. */
  async storedForms() {
    const idb = await new Promise((resolve, reject) => {
      const req = indexedDB.open('veskora');
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
    });
    const tx = idb.transaction('entries', 'readonly');
    const [keys, values] = await Promise.all(['getAllKeys', 'getAll'].map((m) => new Promise((resolve) => { tx.objectStore('entries')[m]().onsuccess = (e) => resolve(e.target.result); })));
    idb.close();
    const forms = {};
    keys.forEach((k, i) => {
      const kind = k.split('/')[0];
      const form = Array.isArray(values[i]) ? 'records' : typeof values[i];
      forms[kind] = [...new Set([...(forms[kind] ?? []), form])];
    });
    return { version: idb.version, forms };
  },
  async storedKeys() {
    const loaded = await indexedDbBackend().load();
    return loaded.ok ? [...loaded.entries.keys()] : null;
  },
  bigSummary: () => ({
    notes: db.DB.notes.length,
    chars: db.DB.notes.reduce((n, note) => n + note.content.length, 0),
    found: searchCollection('Picture 17', db.DB, db.projectMap).filter((g) => g.count > 0).map((g) => ({ group: g.group, count: g.count, id: g.at(0).id })),
  }),
};
`;

let work;
let server;
let script;

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'veskora-store-e2e-'));
  writeFileSync(join(work, 'entry.js'), ENTRY);
  const web = join(work, 'web');
  mkdirSync(web);
  await build({
    root: UI,
    configFile: false,
    logLevel: 'warn',
    define: { 'process.env.NODE_ENV': '"production"' },
    build: {
      outDir: join(work, 'bundle'),
      emptyOutDir: true,
      minify: false,
      lib: { entry: join(work, 'entry.js'), formats: ['iife'], name: 'StoreClient', fileName: () => 'client.js' },
      rollupOptions: { output: { inlineDynamicImports: true } },
    },
  });
  script = readFileSync(join(work, 'bundle', 'client.js'), 'utf8');
  writeFileSync(join(web, 'client.js'), script);
  writeFileSync(join(web, 'index.html'), '<!doctype html><html><head><meta charset="utf-8"><script src="/client.js"></script></head><body></body></html>');
  server = await serveDir(web);
});

after(async () => {
  await server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

/** A browser on its own profile directory, which outlives it. */
async function openBrowser(profile) {
  const context = await chromium.launchPersistentContext(profile, { executablePath: CHROMIUM_PATH, args: CHROMIUM_ARGS, headless: true });
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(server.url + '/');
  await page.waitForFunction(() => window.store !== undefined);
  return { context, page };
}

/** SIGKILL to every process of the browser on `profile` (its command lines name the profile). */
function killBrowser(profile) {
  let pids = [];
  try {
    pids = execFileSync('pgrep', ['-f', '--', `--user-data-dir=${profile}`], { encoding: 'utf8' }).trim().split(/\s+/).map(Number);
  } catch {
    // already gone
  }
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // gone meanwhile
    }
  }
  return pids.length;
}

describe('the collection in IndexedDB', () => {
  it('passes every backend case', async () => {
    const profile = mkdtempSync(join(tmpdir(), 'veskora-store-profile-'));
    const { context, page } = await openBrowser(profile);
    try {
      const count = await page.evaluate(() => window.store.caseCount);
      for (let i = 0; i < count; i++) {
        const { name, error } = await page.evaluate((n) => window.store.runCase(n), i);
        assert.equal(error, null, name);
      }
    } finally {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    }
  });

  it('a kill during a burst of ratings leaves one of the flushed states: the cards rated so far, in order', async () => {
    const profile = mkdtempSync(join(tmpdir(), 'veskora-store-profile-'));
    try {
      let { context, page } = await openBrowser(profile);
      await page.evaluate(() => window.store.hydrate());
      assert.equal(await page.evaluate(() => window.store.seedCards(400)), true);
      await page.evaluate(() => window.store.burst(3));
      await page.waitForFunction(() => window.store.ratings().filter((r) => r === 1).length >= 150);
      assert.ok(killBrowser(profile) > 0, 'the browser was running');
      await context.close().catch(() => {});

      ({ context, page } = await openBrowser(profile));
      await page.evaluate(() => window.store.hydrate());
      const ratings = await page.evaluate(() => window.store.ratings());
      await context.close();
      assert.equal(ratings.length, 400);
      const rated = ratings.indexOf(0) === -1 ? ratings.length : ratings.indexOf(0);
      assert.ok(rated > 0, 'some flush reached the disk before the kill');
      assert.deepEqual(ratings.slice(rated), new Array(400 - rated).fill(0), `the cards after the first ${rated} are as seeded`);
    } finally {
      rmSync(profile, { recursive: true, force: true });
    }
  });

  it('moves a collection that fills local storage to its quota into the database, then frees the old key', async () => {
    const profile = mkdtempSync(join(tmpdir(), 'veskora-store-profile-'));
    const { context, page } = await openBrowser(profile);
    try {
      // the longest collection text local storage accepts, to within 1 %
      const seeded = await page.evaluate(() => {
        const text = (n) => JSON.stringify({ version: 1, user: { name: 'Ada', email: '', avatar: 'A' }, projects: [],
          notes: [{ id: 'n1', title: 'full', excerpt: '', source: 'manual', projectId: '', tags: [], status: 'archived', createdAt: '2026-01-01', favorite: false, content: '文'.repeat(n) }],
          inboxItems: [], reviewCards: [] });
        let lo = 0;
        let hi = 6_000_000;
        while (hi - lo > 50_000) {
          const mid = Math.floor((lo + hi) / 2);
          try {
            localStorage.setItem('veskora-db-v1', text(mid));
            lo = mid;
          } catch {
            hi = mid;
          }
        }
        localStorage.setItem('veskora-db-v1', text(lo));
        window.name = text(lo); // survives the reloads below, for comparing
        return text(lo).length;
      });
      assert.ok(seeded > 1_000_000, `local storage took ${seeded} characters`);
      // the seeded text predates the review log, which loads as an empty list
      const same = () =>
        page.evaluate(() => {
          const held = JSON.parse(window.store.snapshotText());
          if (Array.isArray(held.reviewLog) && held.reviewLog.length === 0) delete held.reviewLog;
          return JSON.stringify(held) === window.name;
        });
      await page.reload();
      await page.waitForFunction(() => window.store !== undefined);
      await page.evaluate(() => window.store.hydrate());
      assert.ok(await same(), 'the collection in memory is the one that was in local storage');
      assert.equal(await page.evaluate(() => localStorage.getItem('veskora-db-v1')), null);
      await page.reload();
      await page.waitForFunction(() => window.store !== undefined);
      await page.evaluate(() => window.store.hydrate());
      assert.ok(await same(), 'the next document loads it from the database');
    } finally {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    }
  });

  it('rewrites a collection stored one entry per record in chunks on first start, and loads it the same after', async () => {
    const profile = mkdtempSync(join(tmpdir(), 'veskora-store-profile-'));
    const { context, page } = await openBrowser(profile);
    try {
      assert.equal(await page.evaluate(() => window.store.seedOneEntryPerRecord(700)), true);
      const load = async () => {
        await page.reload();
        await page.waitForFunction(() => window.store !== undefined);
        await page.evaluate(() => window.store.hydrate());
        return page.evaluate(() => JSON.parse(window.store.snapshotText()).reviewCards.map((c) => c.id));
      };
      const want = Array.from({ length: 700 }, (_, i) => 'c' + i);
      assert.deepEqual(await load(), want);
      const keys = await page.evaluate(() => window.store.storedKeys());
      assert.deepEqual(keys.filter((k) => k.startsWith('r/')), [], 'no entry of the old layout is left');
      assert.ok(keys.filter((k) => k.startsWith('k/c/')).length > 1, 'the cards are in more than one chunk');
      assert.deepEqual(await load(), want);
      assert.deepEqual(await page.evaluate(() => window.store.health()), { lastSaveFailed: false, keepingUnreadable: false, unreadableSource: null });
    } finally {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    }
  });

  for (const layout of ['chunks', 'one entry per record']) {
    it(`loads a collection a version-1 database holds as texts (${layout}) the same, and keeps its chunks as records after`, async () => {
      const profile = mkdtempSync(join(tmpdir(), 'veskora-store-profile-'));
      const { context, page } = await openBrowser(profile);
      try {
        assert.ok((await page.evaluate((l) => window.store.seedDatabaseVersion1(l, 700), layout)) > 3);
        const load = async () => {
          await page.reload();
          await page.waitForFunction(() => window.store !== undefined);
          await page.evaluate(() => window.store.hydrate());
          return page.evaluate(() => JSON.parse(window.store.snapshotText()).reviewCards);
        };
        const want = await page.evaluate(() => Array.from({ length: 700 }, (_, i) => i));
        const ids = (cards) => cards.map((c) => Number(c.id.slice(1)));
        const first = await load();
        assert.deepEqual(ids(first), want);
        assert.deepEqual(await page.evaluate(() => window.store.health()), { lastSaveFailed: false, keepingUnreadable: false, unreadableSource: null });
        assert.deepEqual(await page.evaluate(() => window.store.storedForms()), { version: 2, forms: { k: ['records'], o: ['string'], u: ['string'], v: ['string'] } });
        assert.deepEqual(await load(), first);
      } finally {
        await context.close();
        rmSync(profile, { recursive: true, force: true });
      }
    });
  }

  it('keeps a 100 MB collection of notes with data-URL images: saved, reloaded, searched', async () => {
    const profile = mkdtempSync(join(tmpdir(), 'veskora-store-profile-'));
    const { context, page } = await openBrowser(profile);
    try {
      await page.evaluate(() => window.store.hydrate());
      const saved = await page.evaluate(() => window.store.seedBig(50, 2_000_000));
      assert.equal(saved.ok, true);
      await page.reload();
      await page.waitForFunction(() => window.store !== undefined);
      await page.evaluate(() => window.store.hydrate());
      const summary = await page.evaluate(() => window.store.bigSummary());
      assert.equal(summary.notes, 50);
      assert.ok(summary.chars >= 100_000_000, `${summary.chars} characters came back`);
      assert.deepEqual(await page.evaluate(() => window.store.health()), { lastSaveFailed: false, keepingUnreadable: false, unreadableSource: null });
      assert.deepEqual(summary.found, [{ group: 'notes', count: 1, id: 'big17' }]);
    } finally {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    }
  });
});
