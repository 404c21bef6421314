import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const push = vi.hoisted(() => ({ calls: 0 }));
vi.mock('../cloud/sync', () => ({ scheduleCloudPush: () => void push.calls++ }));

type Store = typeof import('./index');
let S: Store;

async function freshStore(locale: 'zh' | 'en' = 'zh'): Promise<Store> {
  localStorage.setItem('veskora-locale', locale);
  vi.resetModules();
  S = await import('./index');
  return S;
}

function stored(): unknown {
  const text = localStorage.getItem('veskora-db-v1');
  return text === null ? null : JSON.parse(text);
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
    if (fn && (type === 'beforeunload' || type === 'visibilitychange')) registered.push([target, type, fn]);
    realAdd(type, fn, opts);
  };
}

beforeEach(() => {
  localStorage.clear();
  push.calls = 0;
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
    ['null', null, false],
    ['an array', [], false],
  ])('isValidStore: %s', async (_name, value, expected) => {
    await freshStore();
    expect(S.isValidStore(value)).toBe(expected);
  });

  it('applySnapshot without user keeps the current user, indexes two levels and stores the value', async () => {
    await freshStore();
    const before = S.DB.user;
    const { user: _drop, ...noUser } = structuredClone(validSnapshot);
    S.applySnapshot(noUser);
    expect(S.DB.user).toBe(before);
    expect(S.DB.inboxItems).toBe(noUser.inboxItems);
    expect([...S.projectMap.keys()]).toEqual(['p-x', 'p-x1']);
    expect(S.projectMap.get('p-x1')).toBe(S.DB.projects[0].children[0]);
    expect(stored()).toEqual(noUser);
  });

  it('buildSnapshot copies the user but shares the arrays, keys in stored order', async () => {
    await freshStore();
    const snap = S.buildSnapshot();
    expect(Object.keys(snap)).toEqual(['version', 'user', 'projects', 'notes', 'inboxItems', 'reviewCards']);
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
    await freshStore(locale);
    S.ensureDBHydrated();
    expect(S.DB.user).toEqual({ name: user, email: '', avatar: user });
    expect(S.DB.projects).toEqual([{ id: 'p-home', name: project, color: '#6366f1', noteCount: 0, children: [] }]);
    expect([S.DB.notes, S.DB.inboxItems, S.DB.reviewCards]).toEqual([[], [], []]);
    expect(stored()).toEqual({ version: 1, ...S.DB, user: S.DB.user });
    expect(S.shouldPromptSampleData()).toBe(true);
  });

  it('loads a valid stored collection once', async () => {
    localStorage.setItem('veskora-db-v1', JSON.stringify(validSnapshot));
    await freshStore();
    S.ensureDBHydrated();
    expect(S.DB.user.name).toBe('Ada');
    expect(S.projectMap.has('p-x1')).toBe(true);
    localStorage.setItem('veskora-db-v1', JSON.stringify({ ...validSnapshot, user: { name: 'Later', email: '', avatar: 'L' } }));
    S.ensureDBHydrated();
    expect(S.DB.user.name).toBe('Ada');
  });

  it.each([
    ['version 2', JSON.stringify({ ...validSnapshot, version: 2 })],
    ['text that is not JSON', '{"version":1,"projects":['],
  ])('%s is not loaded, is kept under a backup key, and the next save cannot lose it', async (_name, text) => {
    localStorage.setItem('veskora-db-v1', text);
    await freshStore();
    const seen: unknown[] = [];
    window.addEventListener(S.STORE_UNREADABLE_EVENT, (e) => seen.push((e as CustomEvent).detail));
    S.ensureDBHydrated();
    expect(S.DB.projects.map((p) => p.id)).toEqual(['p1', 'p2', 'p3', 'p4']);
    expect([S.DB.notes.length, S.DB.inboxItems.length, S.DB.reviewCards.length]).toEqual([13, 5, 13]);
    const key = S.getStoreHealth().unreadableBackupKey;
    expect(key).toMatch(/^veskora-db-v1-unreadable-\d+$/);
    expect(localStorage.getItem(key!)).toBe(text);
    expect(seen).toEqual([{ backupKey: key }]);
    S.persistDB();
    expect(localStorage.getItem(key!)).toBe(text);
    expect(S.isValidStore(stored())).toBe(true);
  });

  it('does not back up the same unreadable value twice across reloads', async () => {
    localStorage.setItem('veskora-db-v1', 'not json');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, k: string, v: string) {
      // the collection itself cannot be written (quota), backups can
      if (k === 'veskora-db-v1') throw new DOMException('full', 'QuotaExceededError');
      Object.defineProperty(this, k, { value: v, enumerable: true, configurable: true, writable: true });
    });
    await freshStore();
    S.ensureDBHydrated();
    S.persistDB();
    await freshStore();
    S.ensureDBHydrated();
    const backups = Object.keys(localStorage).filter((k) => k.startsWith(S.STORE_BACKUP_KEY_PREFIX));
    expect(backups).toHaveLength(1);
  });

  it('holds saving back when the unreadable value cannot be backed up', async () => {
    localStorage.setItem('veskora-db-v1', 'not json');
    await freshStore();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    const failures: unknown[] = [];
    window.addEventListener(S.STORE_SAVE_FAILED_EVENT, (e) => failures.push((e as CustomEvent).detail));
    S.ensureDBHydrated();
    vi.restoreAllMocks();
    expect(S.getStoreHealth()).toMatchObject({ unreadableBackupKey: null, keepingUnreadable: true });
    S.persistDB();
    expect(localStorage.getItem('veskora-db-v1')).toBe('not json');
    expect(failures).toEqual([{ reason: 'unreadable-kept' }]);
    expect(push.calls).toBe(1);
    S.releaseUnreadableStoredValue();
    S.persistDB();
    expect(S.isValidStore(stored())).toBe(true);
  });

  it('a save before hydration still protects an unreadable stored value', async () => {
    localStorage.setItem('veskora-db-v1', '{broken');
    await freshStore();
    S.persistDB();
    const key = S.getStoreHealth().unreadableBackupKey!;
    expect(localStorage.getItem(key)).toBe('{broken');
  });

  it('with the demo flag and no stored value the built-in collection stays and nothing is written', async () => {
    localStorage.setItem('veskora-demo', '1');
    await freshStore();
    S.ensureDBHydrated();
    expect(S.DB.notes).toHaveLength(13);
    expect(localStorage.getItem('veskora-db-v1')).toBeNull();
  });

  it('storage that cannot be read loads nothing and writes nothing', async () => {
    await freshStore();
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('blocked', 'SecurityError');
    });
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    S.ensureDBHydrated();
    expect(S.DB.notes).toHaveLength(13);
    expect(setItem).not.toHaveBeenCalled();
  });

  it.each([
    ['hidden', 1],
    ['visible', 0],
  ] as const)('becoming %s saves %i times; unloading always saves', async (state, saves) => {
    await freshStore();
    S.ensureDBHydrated();
    S.DB.user.name = 'changed';
    push.calls = 0;
    Object.defineProperty(document, 'visibilityState', { value: state, configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
    expect(push.calls).toBe(saves);
    expect((stored() as { user: { name: string } }).user.name).toBe(saves ? 'changed' : '我');
    window.dispatchEvent(new Event('beforeunload'));
    expect(push.calls).toBe(saves + 1);
    expect((stored() as { user: { name: string } }).user.name).toBe('changed');
  });
});

describe('saving', () => {
  it('writes compact JSON and asks for a push', async () => {
    await freshStore();
    S.ensureDBHydrated();
    push.calls = 0;
    S.DB.notes.push({ id: 'n1', title: 'x', excerpt: '', source: 'manual', projectId: 'p-home', tags: [], status: 'archived', createdAt: '2026-01-01', favorite: false, content: '' });
    S.persistDB();
    expect(localStorage.getItem('veskora-db-v1')).toBe(JSON.stringify(S.buildSnapshot()));
    expect(push.calls).toBe(1);
  });

  it('a full quota is reported through the window event, the push is still asked for, and the next good save clears it', async () => {
    await freshStore();
    S.ensureDBHydrated();
    const kept = localStorage.getItem('veskora-db-v1');
    push.calls = 0;
    const failures: unknown[] = [];
    window.addEventListener(S.STORE_SAVE_FAILED_EVENT, (e) => failures.push((e as CustomEvent).detail));
    const spy = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    S.persistDB();
    expect(failures).toEqual([{ reason: 'write-failed' }]);
    expect(S.getStoreHealth().lastSaveFailed).toBe(true);
    expect(push.calls).toBe(1);
    // At least as long as the refused value: reported the same way at once, without a write.
    S.DB.user.name = 'a longer name than before';
    S.persistDB();
    expect(spy).toHaveBeenCalledTimes(1);
    expect(failures).toEqual([{ reason: 'write-failed' }, { reason: 'write-failed' }]);
    expect(push.calls).toBe(2);
    expect(localStorage.getItem('veskora-db-v1')).toBe(kept);
    spy.mockRestore();
    // Room shows up through another document's change; storage gains none silently.
    window.dispatchEvent(new StorageEvent('storage', { key: 'elsewhere' }));
    S.persistDB();
    expect(S.getStoreHealth().lastSaveFailed).toBe(false);
    expect(failures).toHaveLength(2);
  });
});

describe('saving after the paint', () => {
  afterEach(() => vi.useRealTimers());

  const savedName = () => (stored() as { user: { name: string } }).user.name;

  async function changed() {
    await freshStore();
    S.ensureDBHydrated();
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
    expect(savedName()).toBe('我');
    for (const frame of frames.splice(0)) frame(0);
    expect(savedName()).toBe('我');
    await vi.advanceTimersByTimeAsync(0);
    expect(savedName()).toBe('changed');
    await vi.runAllTimersAsync();
    expect(push.calls).toBe(1);
  });

  it('without frames (a hidden page) it still saves within its limit', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation(() => 0);
    await changed();
    S.persistDBAfterPaint();
    await vi.advanceTimersByTimeAsync(S.SAVE_AFTER_PAINT_LIMIT_MS - 1);
    expect(savedName()).toBe('我');
    await vi.advanceTimersByTimeAsync(1);
    expect(savedName()).toBe('changed');
    expect(push.calls).toBe(1);
  });

  it('a save in between (leaving the page) takes the waiting one along', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame'] });
    await changed();
    S.persistDBAfterPaint();
    window.dispatchEvent(new Event('beforeunload'));
    expect(savedName()).toBe('changed');
    await vi.runAllTimersAsync();
    expect(push.calls).toBe(1);
  });
});

describe('starter collections', () => {
  it.each(['zh', 'en'] as const)('importSampleData (%s) replaces the lists and keeps p-home first', async (locale) => {
    await freshStore(locale);
    S.ensureDBHydrated();
    vi.useFakeTimers({ now: new Date('2026-03-04T05:06:07.089Z') });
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
    expect(stored()).toEqual(JSON.parse(JSON.stringify(S.buildSnapshot())));
    expect(push.calls).toBe(0);
  });

  it('importSampleData without p-home appends it after the existing roots', async () => {
    localStorage.setItem('veskora-db-v1', JSON.stringify(validSnapshot));
    await freshStore();
    S.ensureDBHydrated();
    S.importSampleData();
    expect(S.DB.projects.map((p) => [p.id, p.noteCount])).toEqual([['p-x', 0], ['p-home', 1]]);
    expect(S.DB.user).toEqual({ name: '我', email: 'ada@example.com', avatar: 'A' });
  });

  it('shouldPromptSampleData ignores projects and turns false on any record or an answer', async () => {
    await freshStore();
    S.ensureDBHydrated();
    expect(S.shouldPromptSampleData()).toBe(true);
    S.DB.inboxItems.push({ id: 'i', title: '', excerpt: '', source: 'manual', status: 'pending', createdAt: '' });
    expect(S.shouldPromptSampleData()).toBe(false);
    S.DB.inboxItems.length = 0;
    S.dismissSampleData();
    expect(S.shouldPromptSampleData()).toBe(false);
  });

  it('applyDefaultLocaleNames after switching to English renames but keeps the avatar', async () => {
    await freshStore('zh');
    S.ensureDBHydrated();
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
    localStorage.setItem('veskora-db-v1', JSON.stringify(validSnapshot));
    await freshStore();
    S.ensureDBHydrated();
    S.clearStoredDB();
    expect(localStorage.getItem('veskora-demo')).toBe('1');
    const afterClear = localStorage.getItem('veskora-db-v1');
    expect(JSON.parse(afterClear!).notes.map((n: { id: string }) => n.id)).toEqual(['n-sample']);
    S.DB.notes.length = 0;
    S.persistDB();
    expect(localStorage.getItem('veskora-db-v1')).toBe(afterClear);
    await freshStore();
    S.ensureDBHydrated();
    S.DB.notes.length = 0;
    S.persistDB();
    expect(JSON.parse(localStorage.getItem('veskora-db-v1')!).notes).toEqual([]);
  });
});
