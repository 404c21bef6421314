import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type * as DbModule from '../store/db';
import { type FakeBackend, fakeBackend, storedSnapshot } from '../store/fake-backend';
import type { StoreSnapshot } from '../store/types';
import type * as ApiModule from './api';
import { fakeService } from './fake-service';
import type * as SyncModule from './sync';

const settings = vi.hoisted(() => ({ base: 'http://api.test' }));
vi.mock('../config', () => ({
  get API_BASE_URL() {
    return settings.base;
  },
}));
vi.mock('./analytics', () => ({ identifyUser: vi.fn() }));

const T0 = new Date('2026-06-01T10:00:00.000Z').getTime();
const EMAIL = 'a@x.org';

let sync: typeof SyncModule;
let db: typeof DbModule;
let api: typeof ApiModule;
let service: ReturnType<typeof fakeService>;
let disk: FakeBackend;
let warn: ReturnType<typeof vi.spyOn>;

function collection(tag: string, userName = 'Ada'): StoreSnapshot {
  return {
    version: 1,
    user: { name: userName, email: EMAIL, avatar: userName[0]! },
    projects: [{ id: 'p-home', name: tag, color: '#6366f1', noteCount: 0, children: [] }],
    notes: [{ id: `n-${tag}`, title: tag, excerpt: '', source: 'manual', projectId: 'p-home', tags: [], status: 'archived', createdAt: '2026-06-01', favorite: false, content: tag }],
    inboxItems: [],
    reviewCards: [],
  };
}

async function loadModules() {
  vi.resetModules();
  db = await import('../store/db');
  api = await import('./api');
  sync = await import('./sync');
  disk = fakeBackend();
  db.setStoreBackend(disk);
  sync.initCloudSync();
}

async function signIn() {
  service.users.set(EMAIL, { password: 'pw', name: 'Ada' });
  await api.apiLogin(EMAIL, 'pw');
  localStorage.setItem('veskora-auth', JSON.stringify({ name: 'Ada', email: EMAIL }));
  await db.ensureDBHydrated();
}

const puts = () => service.calls.filter((c) => c.method === 'PUT');
const gets = () => service.calls.filter((c) => c.method === 'GET' && c.path === '/api/snapshot');
const storedCollection = () => storedSnapshot(disk.entries)!;

beforeEach(async () => {
  settings.base = 'http://api.test';
  localStorage.clear();
  localStorage.setItem('veskora-locale', 'en');
  vi.useFakeTimers({ now: T0 });
  service = fakeService();
  vi.stubGlobal('fetch', service.fetch);
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  await loadModules();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('upload', () => {
  it('turns two saves a second apart into one upload two seconds after the second', async () => {
    await signIn();
    db.persistDB();
    await vi.advanceTimersByTimeAsync(1000);
    db.DB.notes = [collection('late').notes[0]!];
    db.persistDB();
    await vi.advanceTimersByTimeAsync(1999);
    expect(puts()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(puts()).toHaveLength(1);
    expect((puts()[0]!.body as { data: StoreSnapshot }).data.notes[0]?.id).toBe('n-late');
    expect(localStorage.getItem('veskora-last-push-at')).toBe(String(T0 + 3000));
  });

  it('signed out: each save ends in the warning and no request', async () => {
    await db.ensureDBHydrated();
    db.persistDB();
    await vi.advanceTimersByTimeAsync(2000);
    expect(warn).toHaveBeenCalledWith('[cloud] 推送失败');
    expect(service.fetch).not.toHaveBeenCalled();
    expect(localStorage.getItem('veskora-last-push-at')).toBeNull();
  });

  it.each([
    ['no base', ''],
    ['a base that is not http', 'ftp://api.test'],
  ])('does nothing with %s', async (_name, base) => {
    await signIn();
    settings.base = base;
    service.fetch.mockClear();
    expect(await sync.pushCloudSnapshot()).toBe(false);
    expect(service.fetch).not.toHaveBeenCalled();
    expect(warn).not.toHaveBeenCalled();
  });

  it('drops a second upload while one is in flight', async () => {
    await signIn();
    let release!: () => void;
    const original = service.fetch.getMockImplementation()!;
    service.fetch.mockImplementationOnce(async (url, init) => {
      await new Promise<void>((r) => (release = r));
      return original(url, init);
    });
    const first = sync.pushCloudSnapshot();
    expect(await sync.pushCloudSnapshot()).toBe(false);
    release();
    expect(await first).toBe(true);
    expect(await sync.pushCloudSnapshot()).toBe(true);
  });

  it('logs a refused upload and keeps the stamp', async () => {
    await signIn();
    localStorage.setItem('veskora-last-push-at', '17');
    service.control.override = { status: 413, raw: '{"error":"too large"}' };
    expect(await sync.pushCloudSnapshot()).toBe(false);
    expect(warn).toHaveBeenCalledWith('[cloud] 推送失败');
    expect(localStorage.getItem('veskora-last-push-at')).toBe('17');
  });
});

describe('pull', () => {
  beforeEach(async () => {
    await signIn();
    db.applySnapshot(collection('local'));
    await db.flushDB();
    localStorage.setItem('veskora-last-push-at', String(T0));
  });

  it('waits a minute between attempts, failed ones included', async () => {
    service.control.offline = true;
    expect(await sync.pullCloudIfNewer()).toBe(false);
    expect(localStorage.getItem('veskora-last-pull-at')).toBe(String(T0));
    service.control.offline = false;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(await sync.pullCloudIfNewer()).toBe(false);
    expect(gets()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(31_000);
    expect(await sync.pullCloudIfNewer()).toBe(false);
    expect(gets()).toHaveLength(1);
  });

  it.each([
    [2000, false],
    [3000, false],
    [4000, true],
  ])('a copy stamped %i ms after the push stamp is applied: %s', async (after, applied) => {
    service.seedSnapshot(EMAIL, collection('cloud'), new Date(T0 + after));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await sync.pullCloudIfNewer()).toBe(applied);
    expect(db.DB.notes[0]?.id).toBe(applied ? 'n-cloud' : 'n-local');
    expect(storedCollection().notes[0]?.id).toBe(applied ? 'n-cloud' : 'n-local');
  });

  it('applies a copy once, with no upload following', async () => {
    service.seedSnapshot(EMAIL, collection('cloud'), new Date(T0 + 5000));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await sync.pullCloudIfNewer()).toBe(true);
    expect(localStorage.getItem('veskora-last-push-at')).toBe(String(T0 + 10_000));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(await sync.pullCloudIfNewer()).toBe(false);
    expect(gets()).toHaveLength(2);
    expect(puts()).toHaveLength(0);
  });

  it('makes no request while an upload is waiting', async () => {
    service.seedSnapshot(EMAIL, collection('cloud'), new Date(T0 + 5000));
    await vi.advanceTimersByTimeAsync(120_000);
    db.persistDB();
    await vi.advanceTimersByTimeAsync(1500);
    expect(await sync.pullCloudIfNewer()).toBe(false);
    expect(gets()).toHaveLength(0);
    expect(localStorage.getItem('veskora-last-pull-at')).toBeNull();
  });

  it.each([
    ['no copy', () => {}],
    ['a copy without stamp', () => service.snapshots.set(EMAIL, { data: collection('cloud'), updated_at: null as unknown as string })],
    ['an unparsable stamp', () => service.snapshots.set(EMAIL, { data: collection('cloud'), updated_at: 'yesterday' })],
    ['an invalid copy', () => service.seedSnapshot(EMAIL, { ...collection('cloud'), version: 2 }, new Date(T0 + 9000))],
    ['a service error', () => (service.control.override = { status: 500, raw: '' })],
  ])('leaves the collection alone with %s', async (_name, arrange) => {
    arrange();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await sync.pullCloudIfNewer()).toBe(false);
    expect(db.DB.notes[0]?.id).toBe('n-local');
    expect(sync.getReplacedLocal()).toBeNull();
  });

  it('takes a new name from the copy for the signed-in user', async () => {
    const listener = vi.fn();
    window.addEventListener('veskora-auth-change', listener);
    service.seedSnapshot(EMAIL, collection('cloud', 'Countess'), new Date(T0 + 5000));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await sync.pullCloudIfNewer()).toBe(true);
    expect(JSON.parse(localStorage.getItem('veskora-auth')!)).toEqual({ name: 'Countess', email: EMAIL });
    expect(listener).toHaveBeenCalledTimes(1);
    window.removeEventListener('veskora-auth-change', listener);
  });
});

describe('syncAfterLogin', () => {
  beforeEach(async () => {
    // the stored collection of an earlier session; this document has not hydrated
    localStorage.setItem('veskora-db-v1', JSON.stringify(collection('stored')));
    await signIn();
  });

  it('replaces the local collection with an existing cloud copy', async () => {
    service.seedSnapshot(EMAIL, collection('cloud'), new Date(T0 - 86_400_000));
    expect(await sync.syncAfterLogin()).toBe('downloaded');
    expect(db.DB.notes[0]?.id).toBe('n-cloud');
    expect(storedCollection().notes[0]?.id).toBe('n-cloud');
    expect(localStorage.getItem('veskora-last-push-at')).toBe(String(T0));
    expect(puts()).toHaveLength(0);
  });

  it('uploads the stored collection when the account has no copy', async () => {
    expect(await sync.syncAfterLogin()).toBe('uploaded');
    expect((service.snapshots.get(EMAIL)?.data as StoreSnapshot).notes[0]?.id).toBe('n-stored');
    expect(localStorage.getItem('veskora-last-push-at')).toBe(String(T0));
  });

  it.each([
    ['unreachable service', () => (service.control.offline = true), 'offline'],
    ['rejected token', () => service.tokens.clear(), 'offline'],
    ['service error', () => (service.control.override = { status: 503, raw: '' }), 'error'],
    ['invalid copy', () => service.seedSnapshot(EMAIL, { version: '1' }, new Date(T0)), 'error'],
    ['failed first upload', () => service.fetch.mockImplementationOnce(async () => ({ status: 200, text: async () => '{"data":null}' }) as unknown as Response).mockImplementationOnce(async () => ({ status: 500, text: async () => '' }) as unknown as Response), 'error'],
  ])('reports %s and changes nothing', async (_name, arrange, outcome) => {
    arrange();
    expect(await sync.syncAfterLogin()).toBe(outcome);
    expect(db.DB.notes[0]?.id).toBe('n-stored');
    expect(storedCollection().notes[0]?.id).toBe('n-stored');
    expect(localStorage.getItem('veskora-last-push-at')).toBeNull();
  });
});

describe('clearCloudSnapshot', () => {
  it('deletes the copy and the push stamp; the next save uploads again', async () => {
    await signIn();
    expect(await sync.pushCloudSnapshot()).toBe(true);
    expect(await sync.clearCloudSnapshot()).toBe(true);
    expect(service.snapshots.has(EMAIL)).toBe(false);
    expect(localStorage.getItem('veskora-last-push-at')).toBeNull();
    expect(await sync.pullCloudIfNewer()).toBe(false);
    db.persistDB();
    await vi.advanceTimersByTimeAsync(2000);
    expect(service.snapshots.has(EMAIL)).toBe(true);
  });

  it('keeps the stamp when the delete fails', async () => {
    localStorage.setItem('veskora-last-push-at', '9');
    expect(await sync.clearCloudSnapshot()).toBe(false);
    expect(localStorage.getItem('veskora-last-push-at')).toBe('9');
  });
});

describe('the replaced local collection', () => {
  beforeEach(async () => {
    localStorage.setItem('veskora-db-v1', JSON.stringify(collection('offline-work')));
    await signIn();
  });

  it('keeps what a sign-in download replaced, and restores it on request', async () => {
    service.seedSnapshot(EMAIL, collection('cloud'), new Date(T0));
    expect(await sync.syncAfterLogin()).toBe('downloaded');
    const kept = sync.getReplacedLocal();
    expect(kept).toMatchObject({ reason: 'sign-in', savedAt: new Date(T0).toISOString() });
    expect(kept?.snapshot.notes[0]?.id).toBe('n-offline-work');

    expect(await sync.restoreReplacedLocal()).toBe(true);
    expect(db.DB.notes[0]?.id).toBe('n-offline-work');
    expect(storedCollection().notes[0]?.id).toBe('n-offline-work');
    // the restore can itself be undone, and it goes up like any change
    expect(sync.getReplacedLocal()?.snapshot.notes[0]?.id).toBe('n-cloud');
    await vi.advanceTimersByTimeAsync(2000);
    expect((service.snapshots.get(EMAIL)?.data as StoreSnapshot).notes[0]?.id).toBe('n-offline-work');
  });

  it('keeps only the latest replaced collection, taken by a pull', async () => {
    service.seedSnapshot(EMAIL, collection('cloud'), new Date(T0));
    await sync.syncAfterLogin();
    db.DB.notes.push(collection('edited-after-sign-in').notes[0]!);
    db.persistDB();
    await vi.advanceTimersByTimeAsync(2000);
    service.seedSnapshot(EMAIL, collection('other-device'), new Date(Date.now() + 10_000));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(await sync.pullCloudIfNewer()).toBe(true);
    const kept = sync.getReplacedLocal();
    expect(kept?.reason).toBe('pull');
    expect(kept?.snapshot.notes.map((n) => n.id)).toEqual(['n-cloud', 'n-edited-after-sign-in']);
  });

  it('keeps an earlier backup when the copy equals the local collection', async () => {
    service.seedSnapshot(EMAIL, collection('cloud'), new Date(T0));
    await sync.syncAfterLogin();
    service.seedSnapshot(EMAIL, collection('cloud'), new Date(T0 + 120_000));
    await vi.advanceTimersByTimeAsync(120_000);
    expect(await sync.pullCloudIfNewer()).toBe(true);
    expect(sync.getReplacedLocal()?.snapshot.notes[0]?.id).toBe('n-offline-work');
  });

  it('downloads the copy even when the replaced collection finds no room to be kept', async () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    service.seedSnapshot(EMAIL, collection('cloud'), new Date(T0));
    expect(await sync.syncAfterLogin()).toBe('downloaded');
    expect(storedCollection().notes[0]?.id).toBe('n-cloud');
    expect(sync.getReplacedLocal()).toBeNull();
  });

  it('has nothing to restore before any replacement', async () => {
    expect(sync.getReplacedLocal()).toBeNull();
    expect(await sync.restoreReplacedLocal()).toBe(false);
  });
});
