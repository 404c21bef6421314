import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type * as ImportModule from './import';
import type * as DbModule from './db';
import type * as SampleModule from './sample';
import { type FakeBackend, fakeBackend, storedSnapshot } from './fake-backend';
import type { StoreSnapshot } from './types';

// Fresh modules per test: the collection and the duplicate memory live per document.
let m: typeof ImportModule;
let db: typeof DbModule;
let sample: typeof SampleModule;
let disk: FakeBackend;

const collection = (): StoreSnapshot => ({
  version: 1,
  user: { name: 'Ada', email: 'ada@x.org', avatar: 'A' },
  projects: [{ id: 'p-home', name: 'Home', color: '#6366f1', noteCount: 0, children: [{ id: 'c1', name: 'Child', color: '#8b5cf6', noteCount: 0 }] }],
  notes: [{ id: 'n1', title: 'N', excerpt: '', source: 'manual', projectId: 'p-home', tags: [], status: 'archived', createdAt: '2026-01-01', favorite: false, content: '# hi' }],
  inboxItems: [{ id: 'i1', title: 'I', excerpt: '', source: 'manual', status: 'pending', createdAt: '2026-01-01 09:00' }],
  reviewCards: [],
  reviewLog: [
    {
      id: 'rl1', cardId: 'rc-gone', time: '2026-01-02T08:00:00.000Z', rating: 'good', difficulty: 'medium', durationMs: 4200,
      before: { repetitions: 0, easeFactor: 2.5, intervalDays: 0, nextReviewDate: '2026-01-01T08:00:00.000Z' },
      after: { repetitions: 1, easeFactor: 2.5, intervalDays: 1, nextReviewDate: '2026-01-03T08:00:00.000Z' },
    },
  ],
});

beforeEach(async () => {
  vi.resetModules();
  localStorage.clear();
  localStorage.setItem('veskora-locale', 'en');
  window.history.replaceState(null, '', '/');
  db = await import('./db');
  m = await import('./import');
  sample = await import('./sample');
  disk = fakeBackend();
  db.setStoreBackend(disk);
  await db.ensureDBHydrated();
  db.applySnapshot(collection());
  await db.flushDB();
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

function stored(): StoreSnapshot {
  return storedSnapshot(disk.entries)!;
}

describe('backup file', () => {
  it('exports and imports back the same records, the avatar from the name', async () => {
    const file = m.buildBackupFile(new Date('2026-03-04T05:06:07.089Z'));
    const text = m.serializeBackupFile(file);
    expect(Object.keys(JSON.parse(text))).toEqual(['exportedAt', 'user', 'projects', 'notes', 'reviewCards', 'inbox', 'reviewLog']);
    expect(text).toContain('\n  "exportedAt": "2026-03-04T05:06:07.089Z"');
    expect(m.backupFileName(new Date('2026-03-04T23:59:00Z'))).toBe('veskora-export-2026-03-04.json');

    db.applySnapshot({ version: 1, projects: [], notes: [], inboxItems: [], reviewCards: [] });
    expect(db.DB.reviewLog).toEqual([]);
    const read = m.readBackupFile(text);
    if (!read.ok) throw new Error('backup not readable');
    expect(await m.applyImportedDB(read.record)).toBe(true);
    const want = collection();
    expect(stored()).toEqual({ ...want, user: { name: 'Ada', email: 'ada@x.org', avatar: 'A' } });
    expect(db.DB.inboxItems).toEqual(want.inboxItems);
    expect(db.projectMap.has('c1')).toBe(true);
  });

  it.each([
    ['not JSON', '{nope', { ok: false, error: 'parse' }],
    ['reviewCards missing', '{"projects":[],"notes":[]}', { ok: false, error: 'invalid' }],
    ['notes not an array', '{"projects":[],"notes":{},"reviewCards":[]}', { ok: false, error: 'invalid' }],
    ['top-level array', '[]', { ok: false, error: 'invalid' }],
  ])('refuses %s', (_name, text, expected) => {
    expect(m.readBackupFile(text)).toEqual(expected);
  });

  it.each([
    ['inboxItems wins over inbox', { inboxItems: [{ id: 'a' }], inbox: [{ id: 'b' }] }, ['a']],
    ['inbox used alone', { inbox: [{ id: 'b' }] }, ['b']],
    ['neither gives none', {}, []],
    ['a non-array inboxItems falls back to inbox', { inboxItems: 'x', inbox: [{ id: 'b' }] }, ['b']],
  ])('%s', (_name, extra, ids) => {
    const read = m.readBackupFile(JSON.stringify({ projects: [], notes: [], reviewCards: [], ...extra }));
    expect(read.ok && read.record.inboxItems.map((i) => i.id)).toEqual(ids);
    // a backup from before the log reads with an empty one
    expect(read.ok && read.record.reviewLog).toEqual([]);
  });

  it.each([
    ['no name keeps the current profile', { email: 'z@z' }, { name: 'Ada', email: 'ada@x.org', avatar: 'A' }],
    ['null email becomes empty', { name: 'Bob', email: null }, { name: 'Bob', email: '', avatar: 'B' }],
    ['given avatar kept', { name: 'Bob', email: 'b@b', avatar: '🐝' }, { name: 'Bob', email: 'b@b', avatar: '🐝' }],
  ])('user: %s', async (_name, user, expected) => {
    const read = m.readBackupFile(JSON.stringify({ user, projects: [], notes: [], reviewCards: [] }));
    expect(read.ok && (await m.applyImportedDB(read.record))).toBe(true);
    expect(db.DB.user).toEqual(expected);
  });

  it('leaves the restored-demo state so later changes are saved again', async () => {
    sample.clearStoredDB();
    expect(db.isRestoredDemo()).toBe(true);
    const read = m.readBackupFile(JSON.stringify(collection()));
    expect(read.ok && (await m.applyImportedDB(read.record))).toBe(true);
    expect(db.isRestoredDemo()).toBe(false);
    expect(localStorage.getItem(db.DEMO_FLAG_KEY)).toBeNull();
    db.DB.notes[0]!.title = 'changed';
    db.persistDB();
    await db.flushDB();
    expect(stored().notes[0]?.title).toBe('changed');
  });

  it('repairs unusable cards of the backup and changes nothing else of them', async () => {
    const card = { id: 'rc', question: 'q', answer: 'a', repetitions: 4, easeFactor: 'x', intervalDays: Infinity, nextReviewDate: 'soon' };
    const read = m.readBackupFile(JSON.stringify({ ...collection(), reviewCards: [card, null] }));
    expect(read.ok && (await m.applyImportedDB(read.record))).toBe(true);
    expect(db.DB.reviewCards).toEqual([{ ...card, easeFactor: 2.5, intervalDays: 0, nextReviewDate: expect.any(String) }]);
    expect(Date.parse(db.DB.reviewCards[0]!.nextReviewDate)).toBeLessThanOrEqual(Date.now());
  });
});

describe('payloadToMarkdown', () => {
  it.each([
    ['Markdown type kept verbatim', '<p>x</p>', 'MD', '<p>x</p>'],
    ['markdown type', '**b**', 'markdown', '**b**'],
    ['HTML converted', '<p>a <strong>b</strong></p>', undefined, 'a **b**'],
    ['plain text kept', 'a < b', 'rich-text', 'a < b'],
    ['script removed before conversion', '<p>hi</p><script>alert(1)</script>', undefined, 'hi'],
    ['handlers removed from kept tables', '<table><tr><td onclick="alert(1)">1</td></tr></table>', undefined, '<table><tbody><tr><td>1</td></tr></tbody></table>'],
    ['HTML that converts to nothing keeps the sanitised text', '<p><img onerror="alert(1)"></p>', undefined, '<p><img></p>'],
  ])('%s', (_name, content, type, expected) => {
    expect(m.payloadToMarkdown(content, type)).toBe(expected);
  });
});

describe('importExtensionPayload', () => {
  it('makes an inbox item at the front and announces it', async () => {
    const events: unknown[] = [];
    window.addEventListener(m.EXTENSION_IMPORT_EVENT, (e) => events.push((e as CustomEvent).detail));
    vi.useFakeTimers({ now: new Date('2026-05-06T07:08:09.000Z'), toFake: ['Date'] });
    const result = m.importExtensionPayload({ title: 'Page', content: '<h2>Head</h2><p>Body <a href="https://x.org">link</a></p>' });
    expect(result).toMatchObject({ ok: true, kind: 'note' });
    expect(result.item).toMatchObject({
      title: 'Page',
      excerpt: 'Head Body link',
      mdContent: '## Head\n\nBody [link](https://x.org)',
      source: 'web',
      status: 'pending',
      createdAt: '2026-05-06 07:08',
    });
    expect(result.item!.id).toMatch(/^i[0-9a-z]+$/);
    expect(db.DB.inboxItems[0]).toBe(result.item);
    await db.flushDB();
    expect(stored().inboxItems[0]?.id).toBe(result.item!.id);
    expect(events).toEqual([{ ok: true, kind: 'note', item: result.item }]);
  });

  it('makes a card when there is a back, filed under the first root project', () => {
    const result = m.importExtensionPayload({ content: '**Q**?', back: '<p>A</p>', type: 'rich-text' });
    expect(result.card).toMatchObject({
      noteId: null,
      projectId: 'p-home',
      noteTitle: '',
      type: 'question',
      question: 'Q?',
      answer: 'A',
      difficulty: 'medium',
      lastReview: 'New',
      nextReview: 'Today',
      repetitions: 0,
      easeFactor: 2.5,
      intervalDays: 0,
    });
    expect(db.DB.reviewCards.at(-1)).toBe(result.card);
  });

  it.each([
    ['only a back', { back: 'the answer' }, 'Untitled capture', 'the answer'],
    ['title stands in for an empty front', { title: 'T', content: ' ', back: 'b' }, 'T', 'b'],
    ['back that is blank as text gives the question', { content: 'q', back: '<p><img src="x"></p>' }, 'q', '[Image：Image]'],
  ])('card from %s', (_name, payload, question, answer) => {
    const result = m.importExtensionPayload(payload);
    expect([result.card?.question, result.card?.answer]).toEqual([question, answer]);
  });

  it('files a card without project when the collection has none', () => {
    db.applySnapshot({ version: 1, projects: [], notes: [], inboxItems: [], reviewCards: [] });
    expect(m.importExtensionPayload({ content: 'q', back: 'a' }).card?.projectId).toBeNull();
  });

  it('cuts title, excerpt, question and answer', () => {
    const item = m.importExtensionPayload({ title: 't'.repeat(50), content: 'e'.repeat(200) }).item!;
    expect([item.title.length, item.excerpt.length]).toEqual([40, 120]);
    const untitled = m.importExtensionPayload({ content: 'w'.repeat(60) }).item!;
    expect(untitled.title).toBe('w'.repeat(40));
    const card = m.importExtensionPayload({ content: 'q'.repeat(400), back: 'a'.repeat(2500) }).card!;
    expect([card.question.length, card.answer.length]).toEqual([300, 2000]);
  });

  it.each([
    ['empty', {}],
    ['blank fields', { title: ' ', content: '\n', back: '\t' }],
    ['non-text fields', { title: 42, content: { html: '<p>x</p>' }, back: ['b'] }],
  ])('imports nothing for %s', (_name, payload) => {
    expect(m.importExtensionPayload(payload as ImportModule.ExtensionPayload)).toEqual({ ok: false });
    expect(db.DB.inboxItems).toHaveLength(1);
  });

  it('drops a repeat within five minutes and accepts it after', () => {
    vi.useFakeTimers({ now: new Date('2026-05-06T07:00:00Z'), toFake: ['Date'] });
    const events: unknown[] = [];
    window.addEventListener(m.EXTENSION_IMPORT_EVENT, (e) => events.push(e));
    const payload = { title: 'same', content: 'body' };
    expect(m.importExtensionPayload(payload).kind).toBe('note');
    vi.setSystemTime(new Date('2026-05-06T07:04:59Z'));
    expect(m.importExtensionPayload(payload)).toEqual({ ok: true, duplicate: true, kind: 'note' });
    expect(m.importExtensionPayload({ content: 'q', back: 'a' }).kind).toBe('card');
    expect(m.importExtensionPayload({ content: 'q', back: 'a' })).toEqual({ ok: true, duplicate: true, kind: 'card' });
    // the first sighting counts, not the repeat
    vi.setSystemTime(new Date('2026-05-06T07:05:01Z'));
    expect(m.importExtensionPayload(payload).duplicate).toBeUndefined();
    expect(db.DB.inboxItems.filter((i) => i.title === 'same')).toHaveLength(2);
    expect(events).toHaveLength(3);
  });

  it('keys repeats on the first 4000 characters', () => {
    const long = 'x'.repeat(5000);
    expect(m.importExtensionPayload({ title: 'a', content: long + '1' }).duplicate).toBeUndefined();
    expect(m.importExtensionPayload({ title: 'a', content: long + '2' }).duplicate).toBe(true);
  });
});

describe('window message channel', () => {
  const host = () => window.location.hostname;
  function send(data: unknown, origin: string) {
    window.dispatchEvent(new MessageEvent('message', { data, origin }));
  }

  it.each([
    ['another action', { action: 'other', content: 'x' }, () => `http://${host()}`],
    ['another host name', { action: 'syncFromExtension', content: 'x' }, () => 'https://evil.org'],
    ['a look-alike host name', { action: 'syncFromExtension', content: 'x' }, () => `https://${host()}.evil.org`],
    ['an empty origin', { action: 'syncFromExtension', content: 'x' }, () => ''],
    ['an opaque origin', { action: 'syncFromExtension', content: 'x' }, () => 'null'],
    ['no object', 'syncFromExtension', () => `http://${host()}`],
  ])('ignores %s', (_name, data, origin) => {
    const stop = m.initExtensionImportListener();
    send(data, origin());
    stop();
    expect(db.DB.inboxItems).toHaveLength(1);
  });

  it('imports from the page host on any port, until stopped', () => {
    const stop = m.initExtensionImportListener();
    send({ action: 'syncFromExtension', title: 'From ext', content: 'hello' }, `chrome-extension://${host()}:9`);
    expect(db.DB.inboxItems[0]?.title).toBe('From ext');
    stop();
    send({ action: 'syncFromExtension', title: 'Later', content: 'hello' }, `http://${host()}`);
    expect(db.DB.inboxItems[0]?.title).toBe('From ext');
  });
});

describe('page address channel', () => {
  const encodeNote = (payload: unknown) => encodeURIComponent(encodeURIComponent(JSON.stringify(payload)));

  it('imports the payload and strips only the import keys', () => {
    window.history.replaceState({ keep: 1 }, '', `/inbox?a=1&import=1&note=${encodeNote({ title: 'Ünï', content: '50% off' })}#top`);
    const result = m.handleUrlImport();
    expect(result).toMatchObject({ ok: true, kind: 'note', item: { title: 'Ünï', mdContent: '50% off' } });
    expect(window.location.pathname + window.location.search + window.location.hash).toBe('/inbox?a=1#top');
    expect(window.history.state).toEqual({ keep: 1 });
  });

  it('leaves an address without import=1 alone', () => {
    window.history.replaceState(null, '', `/?note=${encodeNote({ content: 'x' })}`);
    expect(m.handleUrlImport()).toEqual({ ok: false });
    expect(window.location.search).not.toBe('');
  });

  it.each([
    ['no note', '?import=1'],
    ['an empty note', '?import=1&note='],
    ['bad percent-encoding', '?import=1&note=' + encodeURIComponent('%E0%A4%A')],
    ['no JSON', '?import=1&note=' + encodeURIComponent(encodeURIComponent('{title'))],
    ['JSON that is no object', '?import=1&note=' + encodeNote([1, 2])],
    ['JSON null', '?import=1&note=' + encodeNote(null)],
  ])('refuses %s and cleans the address', (_name, query) => {
    window.history.replaceState(null, '', '/' + query);
    expect(m.handleUrlImport()).toEqual({ ok: false });
    expect(window.location.search).toBe('');
    expect(db.DB.inboxItems).toHaveLength(1);
  });

  // The long notes are passed as the query text: the test DOM parses a
  // megabyte-long address far slower than a browser does.
  it.each([
    [1_500_000, true],
    [1_500_001, false],
  ])('takes a note of %i characters: %s', (length, ok) => {
    window.history.replaceState(null, '', '/?import=1&note=short');
    const wrap = encodeURIComponent(JSON.stringify({ content: '' }));
    const value = wrap.slice(0, -6) + 'y'.repeat(length - wrap.length) + wrap.slice(-6);
    expect(value).toHaveLength(length);
    const result = m.handleUrlImport('?import=1&note=' + encodeURIComponent(value));
    expect(result.ok).toBe(ok);
    expect(window.location.search).toBe('');
  });

  it('treats a hostile HTML payload as content, never as markup that runs', () => {
    const html = '<p>Hi <img src=x onerror="alert(1)"><a href="javascript:alert(2)">x</a></p><script>alert(3)</script>';
    window.history.replaceState(null, '', '/?import=1&note=' + encodeNote({ content: html }));
    const { item } = m.handleUrlImport();
    expect(item?.mdContent).not.toMatch(/alert|onerror|javascript/);
  });
});
