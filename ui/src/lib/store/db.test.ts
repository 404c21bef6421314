import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { type FakeBackend, entriesOf, fakeBackend, storedSnapshot } from './fake-backend';
import type { ReviewLogEntry } from './types';

type Store = typeof import('./index');
let S: Store;
let disk: FakeBackend;
/** Saves announced to listeners (the cloud sync uploads on each). */
const push = { calls: 0 };

/** A new document over the same disk. */
async function freshStore(locale: 'zh' | 'en' = 'zh'): Promise<Store> {
  localStorage.setItem('veskora-locale', locale);
  vi.resetModules();
  S = await import('./index');
  S.setStoreBackend(disk);
  (await import('./saved')).onCollectionSaved(() => void push.calls++);
  return S;
}

async function hydrated(locale: 'zh' | 'en' = 'zh'): Promise<Store> {
  await freshStore(locale);
  await S.ensureDBHydrated();
  return S;
}

function stored(): unknown {
  return storedSnapshot(disk.entries);
}

const validSnapshot = {
  version: 1,
  user: { name: 'Ada', email: 'ada@example.com', avatar: 'A' },
  projects: [{ id: 'p-x', name: 'X', color: '#123456', noteCount: 0, children: [{ id: 'p-x1', name: 'X1', color: '#123456', noteCount: 0 }] }],
  notes: [],
  inboxItems: [{ id: 'i1', title: 't', excerpt: '', source: 'manual', status: 'pending', createdAt: '2026-01-01 10:00' }],
  reviewCards: [],
};

// Each fresh module instance registers its own unload/visibility listeners on
// the shared jsdom window; drop them so earlier instances stay quiet.
const registered: Array<[EventTarget, string, EventListenerOrEventListenerObject]> = [];
for (const target of [window, document] as EventTarget[]) {
  const realAdd = target.addEventListener.bind(target);
  target.addEventListener = (type: string, fn: EventListenerOrEventListenerObject | null, opts?: boolean | AddEventListenerOptions) => {
    if (fn && (type === 'beforeunload' || type === 'visibilitychange' || type === 'pagehide')) registered.push([target, type, fn]);
    realAdd(type, fn, opts);
  };
}

beforeEach(() => {
  localStorage.clear();
  push.calls = 0;
  disk = fakeBackend();
});
afterEach(() => {
  vi.restoreAllMocks();
  for (const [target, type, fn] of registered.splice(0)) target.removeEventListener(type, fn);
});

describe('ids', () => {
  it('joins prefix, base-36 time and up to four random characters', async () => {
    await freshStore();
    vi.useFakeTimers({ now: new Date('2026-01-01T00:00:00.000Z') });
    try {
      for (const [prefix, random] of [['n', 0.123456789], ['rc', 0.5], ['i', 0]] as const) {
        vi.spyOn(Math, 'random').mockReturnValue(random);
        const tail = random.toString(36).slice(2, 6);
        expect(S.genId(prefix)).toBe(prefix + 'mjuohs00' + tail);
      }
      expect(S.genId('n').startsWith('nmjuohs00')).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('snapshot validation and application', () => {
  it.each([
    ['a full snapshot', validSnapshot, true],
    ['a snapshot without user', { ...validSnapshot, user: undefined }, true],
    ['version as text', { ...validSnapshot, version: '1' }, false],
    ['version 2', { ...validSnapshot, version: 2 }, false],
    ['notes not an array', { ...validSnapshot, notes: {} }, false],
    ['missing reviewCards', { version: 1, projects: [], notes: [], inboxItems: [] }, false],
    ['with a review log', { ...validSnapshot, reviewLog: [] }, true],
    ['a review log that is no list', { ...validSnapshot, reviewLog: {} }, false],
    ['null', null, false],
    ['an array', [], false],
  ])('isValidStore: %s', async (_name, value, expected) => {
    await freshStore();
    expect(S.isValidStore(value)).toBe(expected);
  });

  it('applySnapshot without user keeps the current user, indexes two levels and stores the value', async () => {
    await hydrated();
    const before = S.DB.user;
    const { user: _drop, ...noUser } = structuredClone(validSnapshot);
    S.applySnapshot(noUser);
    expect(S.DB.user).toBe(before);
    expect(S.DB.inboxItems).toBe(noUser.inboxItems);
    expect([...S.projectMap.keys()]).toEqual(['p-x', 'p-x1']);
    expect(S.projectMap.get('p-x1')).toBe(S.DB.projects[0].children[0]);
    await S.flushDB();
    // a snapshot from before the log is stored with an empty one
    expect(stored()).toEqual({ ...noUser, user: S.DB.user, reviewLog: [] });
  });

  it('buildSnapshot copies the user but shares the arrays, keys in stored order', async () => {
    await freshStore();
    const snap = S.buildSnapshot();
    expect(Object.keys(snap)).toEqual(['version', 'user', 'projects', 'notes', 'inboxItems', 'reviewCards', 'reviewLog']);
    expect(snap.user).not.toBe(S.DB.user);
    expect(snap.user).toEqual(S.DB.user);
    expect(snap.notes).toBe(S.DB.notes);
  });
});

describe('hydration', () => {
  it.each([
    ['zh', '我的笔记', '我'],
    ['en', 'My Notes', 'Me'],
  ] as const)('empty storage in %s creates and stores the default collection', async (locale, project, user) => {
    await hydrated(locale);
    expect(S.DB.user).toEqual({ name: user, email: '', avatar: user });
    expect(S.DB.projects).toEqual([{ id: 'p-home', name: project, color: '#6366f1', noteCount: 0, children: [] }]);
    expect([S.DB.notes, S.DB.inboxItems, S.DB.reviewCards]).toEqual([[], [], []]);
    await S.flushDB();
    expect(stored()).toEqual({ version: 1, ...S.DB, user: S.DB.user });
    expect(S.shouldPromptSampleData()).toBe(true);
  });

  it('loads the stored collection once, and writes nothing back', async () => {
    disk.entries = entriesOf(validSnapshot);
    await hydrated();
    expect(S.DB.user.name).toBe('Ada');
    expect(S.projectMap.has('p-x1')).toBe(true);
    disk.entries = entriesOf({ ...validSnapshot, user: { name: 'Later', email: '', avatar: 'L' } });
    await S.ensureDBHydrated();
    expect(S.DB.user.name).toBe('Ada');
    await S.flushDB();
    expect(disk.commits).toBe(0);
  });

  it('rewrites a collection stored one entry per record in chunks on first start, in one commit, and loads it the same after', async () => {
    const note = { id: 'n1', title: 'kept', excerpt: '', source: 'manual', projectId: 'p-x', tags: [], status: 'archived', createdAt: '2026-01-01', favorite: false, content: 'body' };
    disk.entries = new Map([
      ['v', '1'],
      ['u', JSON.stringify(validSnapshot.user)],
      ['o/p', '["a0"]'],
      ['r/p/a0', JSON.stringify(validSnapshot.projects[0])],
      ['o/n', '["b0","b1"]'],
      ['r/n/b0', JSON.stringify(note)],
      ['r/n/b1', JSON.stringify({ ...note, id: 'n2' })],
      ['o/i', '["c0"]'],
      ['r/i/c0', JSON.stringify(validSnapshot.inboxItems[0])],
    ]);
    await hydrated();
    expect(disk.commits).toBe(1);
    expect([...disk.entries.keys()].filter((k) => k.startsWith('r/'))).toEqual([]);
    const want = { ...validSnapshot, notes: [note, { ...note, id: 'n2' }], reviewLog: [] };
    expect(stored()).toEqual(want);
    await hydrated();
    expect(S.buildSnapshot()).toEqual(want);
    await S.flushDB();
    expect(disk.commits).toBe(1);
  });

  it('moves a collection from the old local-storage key, which goes only once the database holds it', async () => {
    localStorage.setItem('veskora-db-v1', JSON.stringify(validSnapshot));
    disk.refuse = 'full';
    await hydrated();
    expect(S.DB.user.name).toBe('Ada');
    expect(localStorage.getItem('veskora-db-v1')).not.toBeNull();
    expect(S.getStoreHealth().lastSaveFailed).toBe(true);
    // next document: the database still has nothing, so the old key is read again
    disk.refuse = null;
    await hydrated();
    expect(stored()).toEqual({ ...validSnapshot, reviewLog: [] });
    expect(localStorage.getItem('veskora-db-v1')).toBeNull();
  });

  it.each<[string, () => void, 'local-storage' | 'database']>([
    ['version 2 under the old key', () => localStorage.setItem('veskora-db-v1', JSON.stringify({ ...validSnapshot, version: 2 })), 'local-storage'],
    ['text that is not JSON under the old key', () => localStorage.setItem('veskora-db-v1', '{"version":1,"projects":['), 'local-storage'],
    ['a database that cannot be read', () => void (disk.unreadable = 'broken'), 'database'],
    ['a chunk of records that is not JSON', () => void (disk.entries = new Map([...entriesOf(validSnapshot)].map(([k, v]): [string, string] => [k, k.startsWith('k/i/') ? '[{' : v]))), 'database'],
    ['a chunk named in an order but missing', () => void (disk.entries = new Map([...entriesOf(validSnapshot)].filter(([k]) => !k.startsWith('k/i/')))), 'database'],
    ['a layout newer than this version knows', () => void (disk.entries = new Map([...entriesOf(validSnapshot)].map(([k, v]): [string, string] => [k, k === 'v' ? '9' : v]))), 'database'],
  ])('%s: the built-in collection stays, nothing is written or pushed, and it lasts', async (_name, arrange, source) => {
    arrange();
    const before = new Map(disk.entries);
    const oldKey = localStorage.getItem('veskora-db-v1');
    await freshStore();
    const seen: unknown[] = [];
    const failures: unknown[] = [];
    window.addEventListener(S.STORE_UNREADABLE_EVENT, (e) => seen.push((e as CustomEvent).detail));
    window.addEventListener(S.STORE_SAVE_FAILED_EVENT, (e) => failures.push((e as CustomEvent).detail));
    await S.ensureDBHydrated();
    expect(S.DB.projects.map((p) => p.id)).toEqual(['p1', 'p2', 'p3', 'p4']);
    expect(seen).toEqual([{ source }]);
    S.DB.user.name = 'changed';
    S.persistDB();
    await S.flushDB();
    expect(failures).toEqual([{ reason: 'unreadable-kept' }]);
    expect(push.calls).toBe(0);
    expect(disk.entries).toEqual(before);
    expect(localStorage.getItem('veskora-db-v1')).toBe(oldKey);
    if (source === 'local-storage') expect(await S.readUnreadableStoredValue()).toBe(oldKey);
    await hydrated();
    expect(S.getStoreHealth()).toMatchObject({ keepingUnreadable: true, unreadableSource: source });
    // the user's decision lets saving go on; the old key is still left alone
    S.releaseUnreadableStoredValue();
    S.persistDB();
    await S.flushDB();
    expect(S.isValidStore(stored())).toBe(true);
    expect(localStorage.getItem('veskora-db-v1')).toBe(oldKey);
  });

  it('with the demo flag and nothing stored the built-in collection stays and nothing is written', async () => {
    localStorage.setItem('veskora-demo', '1');
    await hydrated();
    expect(S.DB.notes).toHaveLength(13);
    await new Promise((r) => setTimeout(r, S.FLUSH_DELAY_MS * 2));
    expect(disk.commits).toBe(0);
  });

  it('repairs unusable cards on load and writes back only the chunk holding them', async () => {
    const cards = [
      { id: 'ok', easeFactor: 2.5, intervalDays: 3, repetitions: 2, nextReviewDate: '2026-01-01T00:00:00.000Z', question: 'q' },
      { id: 'bad', easeFactor: 'high', intervalDays: null, repetitions: 2, nextReviewDate: '+275760-09-13T00:00:00.001Z', question: 'kept' },
      // no due time means due now; it keeps its schedule and its place first by due time
      { id: 'undated', easeFactor: 2.1, intervalDays: 12, repetitions: 4, question: 'q' },
    ];
    disk.entries = entriesOf({ ...validSnapshot, reviewCards: cards } as never);
    const putsBefore = disk.entries.size;
    await hydrated();
    expect(S.DB.reviewCards[1]).toMatchObject({ id: 'bad', easeFactor: 2.5, intervalDays: 0, repetitions: 2, question: 'kept' });
    const commit = vi.spyOn(disk, 'commit');
    await S.flushDB();
    expect(commit.mock.calls[0]![0].map(([k]) => k)).toEqual([expect.stringMatching(/^k\/c\//)]);
    expect(disk.entries.size).toBe(putsBefore);
    const kept = (stored() as { reviewCards: unknown[] }).reviewCards;
    expect([kept[0], kept[2]]).toEqual([cards[0], cards[2]]);
    expect(S.DB.reviewCards[2]).toEqual(cards[2]);
  });

  it('drops an entry that is no record on load and writes its list back without it', async () => {
    const cards = [
      { id: 'a', easeFactor: 2.5, intervalDays: 3, repetitions: 2, nextReviewDate: '2026-01-01T00:00:00.000Z', question: 'q' },
      null,
      { id: 'b', easeFactor: 2.5, intervalDays: 3, repetitions: 2, nextReviewDate: '2026-01-02T00:00:00.000Z', question: 'q' },
    ];
    disk = fakeBackend(entriesOf({ ...validSnapshot, reviewCards: cards } as never), true);
    await hydrated();
    expect(S.DB.reviewCards.map((c) => c.id)).toEqual(['a', 'b']);
    await S.flushDB();
    expect((stored() as { reviewCards: unknown[] }).reviewCards).toEqual([cards[0], cards[2]]);
  });

  // Chunks are checked as they arrive; whatever is not seen that way is checked whole after.
  const broken = { id: 'bad', easeFactor: 'high', intervalDays: 3, repetitions: 1, nextReviewDate: '2026-01-01T00:00:00.000Z', question: 'kept' };
  it.each<[string, () => FakeBackend]>([
    ['chunks as text', () => fakeBackend(entriesOf({ ...validSnapshot, reviewCards: [broken] } as never))],
    ['chunks as records', () => fakeBackend(entriesOf({ ...validSnapshot, reviewCards: [broken] } as never), true)],
    ['one entry per record (the older layout)', () =>
      fakeBackend(new Map([['v', '1'], ['u', JSON.stringify(validSnapshot.user)], ['o/c', '["x0"]'], ['r/c/x0', JSON.stringify(broken)]]))],
    ['a backend that shows no entry as it arrives', () => {
      const inner = fakeBackend(entriesOf({ ...validSnapshot, reviewCards: [broken] } as never), true);
      return { ...inner, load: () => inner.load() };
    }],
  ])('an unusable card is repaired on load from %s', async (_name, make) => {
    disk = make();
    await hydrated();
    expect(S.DB.reviewCards).toEqual([expect.objectContaining({ id: 'bad', easeFactor: 2.5, intervalDays: 0, repetitions: 1, question: 'kept' })]);
  });

  it.each([
    ['becoming hidden', (): void => {
      Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    }],
    ['pagehide', (): void => void window.dispatchEvent(new Event('pagehide'))],
    ['beforeunload', (): void => void window.dispatchEvent(new Event('beforeunload'))],
  ])('%s writes at once, without waiting for the delay', async (_name, leave) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      await hydrated();
      await vi.runAllTimersAsync();
      S.DB.user.name = 'changed';
      S.persistDB();
      leave();
      await vi.advanceTimersByTimeAsync(0);
      expect((stored() as { user: { name: string } }).user.name).toBe('changed');
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('saving', () => {
  const note = (id: string) => ({ id, title: id, excerpt: '', source: 'manual', projectId: 'p-home', tags: [], status: 'archived', createdAt: '2026-01-01', favorite: false, content: '' });

  it('writes within the delay the chunk of the changed records, in one commit, and announces it', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      disk.entries = entriesOf({ ...validSnapshot, notes: [note('a'), note('b'), note('c')] });
      await hydrated();
      const commit = vi.spyOn(disk, 'commit');
      S.DB.notes[1]!.title = 'B';
      S.DB.notes.splice(2, 1);
      S.DB.notes.unshift(note('d'));
      S.persistDB();
      expect(push.calls).toBe(1);
      await vi.advanceTimersByTimeAsync(S.FLUSH_DELAY_MS - 1);
      expect(commit).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      expect(commit).toHaveBeenCalledTimes(1);
      const [puts, deletes] = commit.mock.calls[0]!;
      const texts = puts.map(([, v]) => v);
      // the three notes share one chunk: it is made again under its key, and the order stays
      expect(puts.map(([k]) => k.split('/').slice(0, 2).join('/'))).toEqual(['k/n']);
      expect(JSON.parse(texts[0]!).map((n: { title: string }) => n.title)).toEqual(['d', 'a', 'B']);
      expect(deletes).toEqual([]);
      expect((stored() as { notes: { title: string }[] }).notes.map((n) => n.title)).toEqual(['d', 'a', 'B']);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a flush right after a save that waits for its frame writes the records it names (a close, a reload)', async () => {
    disk.entries = entriesOf({ ...validSnapshot, reviewCards: [{ id: 'c0', question: 'q', easeFactor: 2.5, intervalDays: 1, repetitions: 1 }] } as never);
    await hydrated();
    S.DB.reviewCards[0]!.repetitions = 2;
    S.persistDBAfterPaint([S.DB.reviewCards[0]!]);
    expect(await S.flushDB()).toBe(true);
    expect((stored() as { reviewCards: { repetitions: number }[] }).reviewCards[0]!.repetitions).toBe(2);
    expect(push.calls).toBe(1);
  });

  it('a save naming records writes only their chunks; one naming none compares every chunk', async () => {
    const cards = Array.from({ length: 600 }, (_, i) => ({ id: 'c' + i, question: 'q', easeFactor: 2.5, intervalDays: 1, repetitions: 1, nextReviewDate: '2026-01-01T00:00:00.000Z' }));
    disk.entries = entriesOf({ ...validSnapshot, reviewCards: cards } as never);
    await hydrated();
    const commit = vi.spyOn(disk, 'commit');
    const chunksWritten = () => commit.mock.calls.flatMap(([puts]) => puts.filter(([k]) => k.startsWith('k/c/')).map(([, text]) => JSON.parse(text).map((c: { id: string }) => c.id)));
    const [a, b, c] = [S.DB.reviewCards[10]!, S.DB.reviewCards[20]!, S.DB.reviewCards[500]!];
    a.question = 'named';
    b.question = 'named too';
    S.persistDBAfterPaint([a]);
    S.persistDBAfterPaint([b]);
    await new Promise((r) => setTimeout(r, S.SAVE_AFTER_PAINT_LIMIT_MS + 10));
    await S.flushDB();
    expect(chunksWritten()).toEqual([cards.slice(0, 256).map((x) => x.id)]);
    commit.mockClear();
    c.question = 'not named';
    S.persistDB([]);
    await S.flushDB();
    expect(chunksWritten()).toEqual([]);
    S.persistDB();
    await S.flushDB();
    expect(chunksWritten()).toEqual([cards.slice(256, 512).map((x) => x.id)]);
    await hydrated();
    expect([10, 20, 500].map((i) => S.DB.reviewCards[i]!.question)).toEqual(['named', 'named too', 'not named']);
  });

  it('records with the same id are kept apart', async () => {
    await hydrated();
    S.DB.notes.push(note('same'), { ...note('same'), title: 'other' });
    S.persistDB();
    await S.flushDB();
    expect((stored() as { notes: { title: string }[] }).notes.map((n) => n.title)).toEqual(['same', 'other']);
  });

  it('a refused commit is reported, and the next save writes that change too', async () => {
    await hydrated();
    await S.flushDB();
    const failures: unknown[] = [];
    window.addEventListener(S.STORE_SAVE_FAILED_EVENT, (e) => failures.push((e as CustomEvent).detail));
    disk.refuse = 'QuotaExceededError';
    S.DB.notes.push(note('first'));
    S.persistDB();
    expect(await S.flushDB()).toBe(false);
    expect(failures).toEqual([{ reason: 'write-failed' }]);
    expect(S.getStoreHealth().lastSaveFailed).toBe(true);
    disk.refuse = null;
    S.DB.notes.push(note('second'));
    S.persistDB();
    expect(await S.flushDB()).toBe(true);
    expect(S.getStoreHealth().lastSaveFailed).toBe(false);
    expect((stored() as { notes: { id: string }[] }).notes.map((n) => n.id)).toEqual(['first', 'second']);
  });
});

describe('saving after the paint', () => {
  afterEach(() => vi.useRealTimers());

  async function changed() {
    await hydrated();
    push.calls = 0;
    S.DB.user.name = 'changed';
  }

  it('saves once, in a task after the next frame (not inside it), however often it is asked', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((cb) => frames.push(cb));
    await changed();
    S.persistDBAfterPaint();
    S.persistDBAfterPaint();
    for (const frame of frames.splice(0)) frame(0);
    expect(push.calls).toBe(0);
    await vi.advanceTimersByTimeAsync(0);
    expect(push.calls).toBe(1);
    await vi.runAllTimersAsync();
    expect(push.calls).toBe(1);
    expect((stored() as { user: { name: string } }).user.name).toBe('changed');
  });

  it('without frames (a hidden page) it still saves within its limit', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation(() => 0);
    await changed();
    S.persistDBAfterPaint();
    await vi.advanceTimersByTimeAsync(S.SAVE_AFTER_PAINT_LIMIT_MS - 1);
    expect(push.calls).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(push.calls).toBe(1);
  });
});

describe('starter collections', () => {
  it.each(['zh', 'en'] as const)('importSampleData (%s) replaces the lists and keeps p-home first', async (locale) => {
    await hydrated(locale);
    vi.useFakeTimers({ now: new Date('2026-03-04T05:06:07.089Z'), toFake: ['Date'] });
    try {
      S.importSampleData();
    } finally {
      vi.useRealTimers();
    }
    const t = (await import('../i18n/locale')).tr;
    expect(S.DB.projects).toEqual([{ id: 'p-home', name: t('store.defaultProject'), color: '#6366f1', noteCount: 1, children: [] }]);
    expect(S.DB.notes).toEqual([
      { id: 'n-sample', title: t('store.sampleNoteTitle'), excerpt: t('store.sampleNoteExcerpt'), source: 'manual', projectId: 'p-home', tags: [], status: 'reviewing', createdAt: '2026-03-04', favorite: false, content: t('store.sampleNoteContent') },
    ]);
    expect(S.DB.reviewCards[0]).toMatchObject({ id: 'rc-sample', noteId: 'n-sample', noteTitle: t('store.sampleNoteTitle'), lastReview: 'new', nextReview: 'today', nextReviewDate: '2026-03-04T05:06:07.089Z' });
    expect(S.DB.inboxItems[0]).toMatchObject({ id: 'i-sample', createdAt: '2026-03-04 09:00', status: 'pending' });
    expect(localStorage.getItem('veskora-sample-asked')).toBe('1');
    await S.flushDB();
    expect(stored()).toEqual(JSON.parse(JSON.stringify(S.buildSnapshot())));
    expect(push.calls).toBe(0);
  });

  it('importSampleData without p-home appends it after the existing roots', async () => {
    disk.entries = entriesOf(validSnapshot);
    await hydrated();
    S.importSampleData();
    expect(S.DB.projects.map((p) => [p.id, p.noteCount])).toEqual([['p-x', 0], ['p-home', 1]]);
    expect(S.DB.user).toEqual({ name: '我', email: 'ada@example.com', avatar: 'A' });
  });

  it('shouldPromptSampleData ignores projects and turns false on any record or an answer', async () => {
    await hydrated();
    expect(S.shouldPromptSampleData()).toBe(true);
    S.DB.inboxItems.push({ id: 'i', title: '', excerpt: '', source: 'manual', status: 'pending', createdAt: '' });
    expect(S.shouldPromptSampleData()).toBe(false);
    S.DB.inboxItems.length = 0;
    S.dismissSampleData();
    expect(S.shouldPromptSampleData()).toBe(false);
  });

  it('applyDefaultLocaleNames after switching to English renames but keeps the avatar', async () => {
    await hydrated('zh');
    push.calls = 0;
    const { applyLocale } = await import('../i18n/locale');
    applyLocale('en');
    S.applyDefaultLocaleNames();
    expect(S.DB.projects[0].name).toBe('My Notes');
    expect(S.DB.user).toEqual({ name: 'Me', email: '', avatar: '我' });
    expect(push.calls).toBe(1);
    S.applyDefaultLocaleNames();
    expect(push.calls).toBe(1);
  });

  it('clearStoredDB stores the starter state and stops saving until a reload', async () => {
    disk.entries = entriesOf({ ...validSnapshot, reviewLog: [{ id: 'rl1' } as ReviewLogEntry] });
    await hydrated();
    expect(S.DB.reviewLog.map((e) => e.id)).toEqual(['rl1']);
    S.clearStoredDB();
    expect(localStorage.getItem('veskora-demo')).toBe('1');
    await S.flushDB();
    expect((stored() as { notes: { id: string }[] }).notes.map((n) => n.id)).toEqual(['n-sample']);
    // clearing the collection clears its history
    expect((stored() as { reviewLog: unknown[] }).reviewLog).toEqual([]);
    S.DB.notes.length = 0;
    S.persistDB();
    window.dispatchEvent(new Event('pagehide'));
    await S.flushDB();
    expect((stored() as { notes: unknown[] }).notes).toHaveLength(1);
    await hydrated();
    S.DB.notes.length = 0;
    S.persistDB();
    await S.flushDB();
    expect((stored() as { notes: unknown[] }).notes).toEqual([]);
  });
});

describe('a backend that keeps chunks as their records', () => {
  const card = (i: number, over: object = {}) => ({
    id: 'c' + i, question: 'q' + i, easeFactor: 2.5, intervalDays: 1, repetitions: 1, nextReviewDate: '2026-01-01T00:00:00.000Z', ...over,
  });
  // more cards than one chunk holds, so that a change shows which chunks it touches
  const many = (broken?: number) => Array.from({ length: 600 }, (_, i) => card(i, i === broken ? { easeFactor: 'high' } : {}));
  const asValues = (texts: Map<string, string>) => {
    const values = fakeBackend(undefined, true);
    void values.commit([...texts], []);
    return values;
  };

  it.each<[string, ReturnType<typeof many>, (s: Store) => void, number]>([
    ['loaded and left alone', many(), () => {}, 0],
    ['a card rated and named', many(), (s) => { s.DB.reviewCards[450]!.repetitions = 9; s.persistDB([s.DB.reviewCards[450]!]); }, 1],
    ['a card repaired on load', many(300), () => {}, 1],
    // added records are found without being named
    ['a card added', many(), (s) => { s.DB.reviewCards.push(card(600) as never); s.persistDB([]); }, 1],
  ])('%s: only the chunks that changed are written, and the next document loads what memory holds', async (_name, cards, act, written) => {
    disk = asValues(entriesOf({ ...validSnapshot, reviewCards: cards } as never));
    const commit = vi.spyOn(disk, 'commit');
    await hydrated();
    act(S);
    await S.flushDB();
    const keys = commit.mock.calls.flatMap(([puts]) => puts.map(([k]) => k));
    expect(keys.filter((k) => k.startsWith('k/'))).toHaveLength(written);
    expect(keys.filter((k) => !k.startsWith('k/c/') && k !== 'o/c')).toEqual([]);
    const held = JSON.stringify(S.buildSnapshot());
    await hydrated();
    expect(JSON.stringify(S.buildSnapshot())).toBe(held);
  });

  it('the kept copy of an unreadable collection gives every entry as its text', async () => {
    const texts = entriesOf({ ...validSnapshot, reviewCards: many() } as never);
    texts.set('v', '9');
    disk = asValues(texts);
    await hydrated();
    expect(S.getStoreHealth().unreadableSource).toBe('database');
    const kept = JSON.parse((await S.readUnreadableStoredValue())!) as Record<string, unknown>;
    expect(Object.keys(kept).sort()).toEqual([...texts.keys()].sort());
    for (const [key, text] of texts) if (key.startsWith('k/')) expect(JSON.parse(kept[key] as string)).toEqual(JSON.parse(text));
  });
});
