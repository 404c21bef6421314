// The collection in the desktop host's SQLite file, through the bridge: the
// backend cases shared with the browser's IndexedDB, a kill of the host during
// a burst of ratings, and a close that waits for the page's last save.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { backendCases } from '../../../ui/e2e/store-backend-cases.mjs';
import { startHost, waitFor } from './webdriver.mjs';

const dirs = [];
const hosts = [];
after(async () => {
  for (const h of hosts) await h.stop();
  for (const d of dirs) rmSync(d, { recursive: true, force: true });
});

async function open(dataDir, env = {}) {
  const host = await startHost({ env: { VESKORA_DATA_DIR: dataDir, ...env } });
  hosts.push(host);
  await waitFor(async () => (await host.session.execute('return location.protocol + document.readyState')) === 'veskora:complete', {
    what: 'the start page',
  });
  return host;
}

/** The entries as the page's load reads them: handed to it by the host's web-process side as they are read. */
async function pageLoad(session) {
  const r = await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const entries = [];
    window.__VESKORA_HOST__.readStore((k, v) => entries.push([k, v])).then(() => done({ entries }), (e) => done({ error: String(e) }));`);
  return r.error === undefined ? { ok: true, entries: new Map(r.entries) } : { ok: false, error: r.error };
}

/** The backend interface of the UI, over the host's commands; `asPage`: loads as the page does. */
function bridgeBackend(session, asPage = false) {
  return {
    async load() {
      if (asPage) return pageLoad(session);
      const { value, error } = await session.invoke('store_load', {});
      return error === undefined ? { ok: true, entries: new Map(value.entries) } : { ok: false, error };
    },
    async commit(puts, deletes) {
      const { error } = await session.invoke('store_commit', { puts, deletes });
      return error === undefined ? { ok: true } : { ok: false, error };
    },
  };
}

/** The stored collection, read back from the entries (the layout of ui/src/lib/store/records.ts). */
async function storedCollection(session) {
  const loaded = await bridgeBackend(session).load();
  assert.ok(loaded.ok, loaded.error);
  const entries = loaded.entries;
  if (!entries.has('v')) return null;
  const out = {};
  for (const [list, name] of [['n', 'notes'], ['c', 'reviewCards']]) {
    const order = JSON.parse(entries.get('o/' + list) ?? '[]');
    out[name] = order.flatMap((id) => JSON.parse(entries.get(`k/${list}/${id}`)));
  }
  return out;
}

function hostPid(host) {
  return Number(execFileSync('pgrep', ['-P', String(host.driver.pid)], { encoding: 'utf8' }).trim().split(/\s+/)[0]);
}

const card = (i) => ({
  id: `c${i}`, noteId: null, projectId: 'p-home', noteTitle: '', type: 'question', question: `Question ${i}`, answer: 'a',
  // several days of interval already: a Good sends the card days ahead, out of the queue, so each is rated once
  difficulty: 'medium', lastReview: 'new', nextReview: 'today', repetitions: 3, easeFactor: 2.5, intervalDays: 5,
  nextReviewDate: new Date(Date.UTC(2026, 0, 1, 0, i)).toISOString(),
});

/** Replaces whatever the host stores by `cards`, through the old local-storage key, and opens the review. */
async function seedReview(session, cards) {
  const backend = bridgeBackend(session);
  // the start page saves its starter collection first; then it has nothing left to write
  const loaded = await waitFor(async () => {
    const l = await backend.load();
    return l.ok && l.entries.has('v') && l;
  }, { what: "the start page's first save" });
  await backend.commit([], [...loaded.entries.keys()]);
  const collection = {
    version: 1, user: { name: 'Ada', email: '', avatar: 'A' },
    projects: [{ id: 'p-home', name: 'Home', color: '#6366f1', noteCount: 0, children: [] }],
    notes: [], inboxItems: [], reviewCards: cards,
  };
  await session.execute(`
    localStorage.setItem('veskora-locale', 'en');
    localStorage.setItem('veskora-sample-asked', '1');
    localStorage.setItem('veskora-db-v1', arguments[0]);
    location.href = '/review';`, JSON.stringify(collection));
  await waitFor(async () => (await session.execute("return location.pathname === '/review' && !!document.querySelector('.review-content[aria-busy=\"false\"]')")) === true, {
    what: 'the review screen', timeout: 20000,
  });
}

describe('the collection in the host database', () => {
  it('passes every backend case through the bridge', async () => {
    const dir = mkdtempSync(path.join(tmpdir(), 'veskora-store-host-'));
    dirs.push(dir);
    const host = await open(dir);
    for (const asPage of [false, true]) {
      for (const c of backendCases) await c.run(bridgeBackend(host.session, asPage));
    }
    await host.stop();
  });

  it('hands the stored entries only to the app page that asks with the bridge nonce', async () => {
    const dir = mkdtempSync(path.join(tmpdir(), 'veskora-store-host-'));
    dirs.push(dir);
    const host = await open(dir);
    const stored = await waitFor(async () => {
      const l = await bridgeBackend(host.session).load();
      return l.ok && l.entries.has('v') && l;
    }, { what: "the start page's first save" });
    const r = await host.session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const forged = window.webkit.messageHandlers.veskora.postMessage(
        JSON.stringify({ nonce: 'guessed', kind: 'command', name: 'store_read', args: { id: 1 } })).then(JSON.parse);
      const keys = [];
      Promise.all([
        fetch(location.origin + '/.store/entries').then((r) => r.status),
        forged,
        window.__VESKORA_HOST__.readStore((k) => keys.push(k)).then(() => keys),
      ]).then(done, (e) => done(String(e)));`);
    const [status, refused, keys] = r;
    // nothing on the app scheme, and no read without the nonce
    assert.equal(status, 404);
    assert.equal(refused.ok, false);
    assert.match(refused.error, /refused/);
    assert.deepEqual(new Set(keys), new Set(stored.entries.keys()));
    await host.stop();
  });

  it('long texts read by the page stay whole while it holds them, across reads and documents', async () => {
    const dir = mkdtempSync(path.join(tmpdir(), 'veskora-store-host-'));
    dirs.push(dir);
    const host = await open(dir);
    // long enough that the web process makes strings over its own buffers instead of copies
    const COUNT = 6;
    const text = (i) => `间隔重复🦉 note ${i} `.repeat(3000);
    const commit = await bridgeBackend(host.session).commit(Array.from({ length: COUNT }, (_, i) => [`x/long/${i}`, text(i)]), []);
    assert.ok(commit.ok, commit.error);
    const check = () =>
      host.session.executeAsync(`
        const [count, done] = arguments;
        const text = (i) => ('间隔重复🦉 note ' + i + ' ').repeat(3000);
        const read = async () => {
          const got = new Map();
          await window.__VESKORA_HOST__.readStore((k, v) => k.startsWith('x/long/') && got.set(k, v));
          return got;
        };
        (async () => {
          const first = await read();
          const second = await read();
          // memory given back early would be taken again by these
          let junk = [];
          for (let i = 0; i < 50; i++) junk.push(await read());
          junk = null;
          const wrong = [];
          for (const [name, got] of [['first', first], ['second', second]])
            for (let i = 0; i < count; i++) if (got.get('x/long/' + i) !== text(i)) wrong.push(name + ' read, text ' + i);
          return wrong;
        })().then(done, (e) => done([String(e)]));`, COUNT);
    assert.deepEqual(await check(), []);
    await host.session.execute('location.reload()');
    await waitFor(async () => (await host.session.execute('return document.readyState')) === 'complete', { what: 'the reloaded page' });
    assert.deepEqual(await check(), [], 'in the next document');
    await host.stop();
  });

  it('loads the collection in one reply when the web process has no reader for the streamed read', async () => {
    const dir = mkdtempSync(path.join(tmpdir(), 'veskora-store-host-'));
    dirs.push(dir);
    // a runtime folder that is a file: the reader cannot be written out, so no web process gets it
    const runtime = path.join(dir, 'runtime-is-a-file');
    writeFileSync(runtime, '');
    const host = await open(dir, { XDG_RUNTIME_DIR: runtime });
    const streamed = await host.session.executeAsync(`
      const done = arguments[arguments.length - 1];
      window.__VESKORA_HOST__.readStore(() => {}).then(() => done('read'), (e) => done(String(e)));`);
    assert.notEqual(streamed, 'read', 'this page has no reader for the streamed read');
    await seedReview(host.session, Array.from({ length: 3 }, (_, i) => card(i)));
    // the review screen's cards came through the app's own load after the reload
    await host.session.execute('location.reload()');
    await waitFor(async () => (await host.session.execute("return document.querySelector('.review-card-question')?.textContent ?? null")) === 'Question 0', {
      what: 'the first stored card on the review screen', timeout: 20000,
    });
    await host.stop();
  });

  it('a kill during a burst of ratings leaves one of the flushed states, and a close waits for the last save', async () => {
    const dir = mkdtempSync(path.join(tmpdir(), 'veskora-store-host-'));
    dirs.push(dir);
    let host = await open(dir);
    await seedReview(host.session, Array.from({ length: 80 }, (_, i) => card(i)));
    // Good, as fast as the screen takes it (not during the 200 ms advance), noting each card rated.
    await host.session.execute(`
      window.__rated = [];
      window.__burst = setInterval(() => {
        const question = document.querySelector('.review-card-question')?.textContent;
        if (!question || document.querySelector('.review-content')?.getAttribute('aria-busy') !== 'false') return;
        window.__rated.push(question.replace('Question ', 'c'));
        window.dispatchEvent(new KeyboardEvent('keydown', { key: '3', bubbles: true }));
      }, 40);`);
    await new Promise((r) => setTimeout(r, 2500 + Math.random() * 1000));
    // the ratings known to have started; more may follow before the kill lands
    const started = await host.session.execute('return window.__rated');
    process.kill(hostPid(host), 'SIGKILL');
    await host.stop();

    host = await open(dir);
    const cards = (await storedCollection(host.session)).reviewCards;
    const reps = cards.map((c) => c.repetitions);
    assert.deepEqual(cards.map((c) => c.id), Array.from({ length: 80 }, (_, i) => `c${i}`));
    const rated = cards.filter((c) => c.repetitions === 4).map((c) => c.id);
    assert.ok(rated.length > 0 && started.length > 0, 'some ratings reached the disk before the kill');
    assert.ok(cards.every((c) => c.repetitions === 3 || (c.repetitions === 4 && c.intervalDays === 13)), 'every card is as seeded or rated once');
    // one of the flushed states: the first ratings of the sequence, none skipped
    if (rated.length <= started.length) assert.deepEqual(new Set(rated), new Set(started.slice(0, rated.length)));
    else assert.ok(started.every((id) => rated.includes(id)), 'every rating known to have started before the last flush is there');

    // One more rating and an immediate close: the window waits for its save.
    await waitFor(async () => (await host.session.execute("return location.pathname === '/' && !!document.querySelector('.app-nav')")) === true, { what: 'the frame' });
    await host.session.execute(`location.href = '/review'`);
    await waitFor(async () => (await host.session.execute("return !!document.querySelector('.review-content[aria-busy=\"false\"]')")) === true, { what: 'the review screen' });
    // the screen listens for keys from its first effect on, a moment after it is drawn
    await new Promise((r) => setTimeout(r, 500));
    await host.session.execute(`window.dispatchEvent(new KeyboardEvent('keydown', { key: '3', bubbles: true })); window.__VESKORA_HOST__.close();`).catch(() => {});
    const pid = hostPid(host);
    await waitFor(() => {
      try {
        process.kill(pid, 0);
        return false;
      } catch {
        return true;
      }
    }, { what: 'the host to exit', timeout: 10000 });
    await host.stop();
    host = await open(dir);
    const after = (await storedCollection(host.session)).reviewCards.map((c) => c.repetitions);
    const sum = (list) => list.reduce((a, b) => a + b, 0);
    assert.equal(sum(after), sum(reps) + 1, 'the rating made just before closing was saved');
    await host.stop();
  });
});
