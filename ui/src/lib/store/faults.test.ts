import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeService } from '../cloud/fake-service';
import type * as ApiModule from '../cloud/api';
import type * as SyncModule from '../cloud/sync';
import type * as DbModule from './db';
import { entriesOf, type FakeBackend, fakeBackend, storedSnapshot } from './fake-backend';
import type * as ImportModule from './import';
import type { ReviewCard, StoreSnapshot } from './types';

// Four ways the collection used to be lost or wrecked, each reproduced as it
// happened and checked against the mended code.

const settings = vi.hoisted(() => ({ base: 'http://api.test' }));
vi.mock('../config', () => ({
  get API_BASE_URL() {
    return settings.base;
  },
}));
vi.mock('../cloud/analytics', () => ({ identifyUser: vi.fn() }));

const T0 = new Date('2026-06-01T10:00:00.000Z').getTime();
const EMAIL = 'a@x.org';

let db: typeof DbModule;
let sync: typeof SyncModule;
let api: typeof ApiModule;
let imports: typeof ImportModule;
let service: ReturnType<typeof fakeService>;
let disk: FakeBackend;

function card(over: Partial<Record<keyof ReviewCard, unknown>> = {}): ReviewCard {
  return {
    id: 'rc1', noteId: null, noteTitle: '', type: 'question', question: 'q', answer: 'a', difficulty: 'medium',
    lastReview: '', nextReview: '', repetitions: 0, easeFactor: 2.5, intervalDays: 0, nextReviewDate: new Date(T0).toISOString(),
    ...over,
  } as ReviewCard;
}

function collection(tag: string): StoreSnapshot {
  return {
    version: 1,
    user: { name: 'Ada', email: EMAIL, avatar: 'A' },
    projects: [{ id: 'p-home', name: tag, color: '#6366f1', noteCount: 0, children: [] }],
    notes: [{ id: `n-${tag}`, title: tag, excerpt: '', source: 'manual', projectId: 'p-home', tags: [], status: 'archived', createdAt: '2026-06-01', favorite: false, content: tag }],
    inboxItems: [],
    reviewCards: [card()],
  };
}

const puts = () => service.calls.filter((c) => c.method === 'PUT');
const cloudNotes = () => (service.snapshots.get(EMAIL)?.data as StoreSnapshot | undefined)?.notes.map((n) => n.id);

/** A document signed in, over `disk`, its collection loaded. */
async function openDocument(): Promise<void> {
  vi.resetModules();
  db = await import('./db');
  api = await import('../cloud/api');
  sync = await import('../cloud/sync');
  imports = await import('./import');
  db.setStoreBackend(disk);
  sync.initCloudSync();
  service.users.set(EMAIL, { password: 'pw', name: 'Ada' });
  await api.apiLogin(EMAIL, 'pw');
  localStorage.setItem('veskora-auth', JSON.stringify({ name: 'Ada', email: EMAIL }));
  await db.ensureDBHydrated();
}

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('veskora-locale', 'en');
  vi.useFakeTimers({ now: T0 });
  service = fakeService();
  vi.stubGlobal('fetch', service.fetch);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  disk = fakeBackend();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('data-loss faults', () => {
  it.each<[string, () => Promise<void>]>([
    [
      'a) rating one card Good again and again (practice) passed the last representable date; the preview then threw',
      async () => {
        const { scheduleCard, MAX_INTERVAL_DAYS } = await import('./schedule');
        const { previewInterval } = await import('../../app/review/GradeButtons');
        let c = card();
        for (let i = 0; i < 40; i++) {
          const r = scheduleCard(c.repetitions, c.easeFactor, c.intervalDays, 'easy', c.difficulty, T0);
          c = card({ ...r });
          expect(() => previewInterval(c, 'good')).not.toThrow();
        }
        expect(c.intervalDays).toBe(MAX_INTERVAL_DAYS);
        expect(Number.isFinite(Date.parse(c.nextReviewDate))).toBe(true);
        for (const broken of [{ easeFactor: 'x' }, { intervalDays: Number.NaN }, { intervalDays: '3' }, { repetitions: undefined }, { easeFactor: Infinity }]) {
          for (const rating of ['again', 'hard', 'good', 'easy'] as const) {
            expect(() => previewInterval(card(broken), rating)).not.toThrow();
          }
        }
      },
    ],
    [
      'b) an unreadable stored collection left the built-in one in memory, and the next save pushed it over the cloud copy',
      async () => {
        service.seedSnapshot(EMAIL, collection('cloud'), new Date(T0 - 60_000));
        localStorage.setItem('veskora-db-v1', '{"version":1,"projects":[');
        await openDocument();
        expect(db.getStoreHealth().keepingUnreadable).toBe(true);
        db.DB.notes[0]!.title = 'edited';
        db.persistDB();
        await vi.advanceTimersByTimeAsync(5000);
        expect(await sync.pushCloudSnapshot()).toBe(false);
        expect(puts()).toHaveLength(0);
        expect(cloudNotes()).toEqual(['n-cloud']);
        expect(localStorage.getItem('veskora-db-v1')).toBe('{"version":1,"projects":[');
      },
    ],
    [
      'c) a pull that started before a local change applied the cloud copy after it',
      async () => {
        disk.entries = entriesOf(collection('local'));
        await openDocument();
        localStorage.setItem('veskora-last-push-at', String(T0));
        service.seedSnapshot(EMAIL, collection('cloud'), new Date(T0 + 10_000));
        await vi.advanceTimersByTimeAsync(120_000);
        // the download is held until the user has made a change
        let release!: () => void;
        const original = service.fetch.getMockImplementation()!;
        service.fetch.mockImplementationOnce(async (url, init) => {
          await new Promise<void>((r) => (release = r));
          return original(url, init);
        });
        const pulled = sync.pullCloudIfNewer();
        await vi.advanceTimersByTimeAsync(0);
        db.DB.notes[0]!.title = 'made during the pull';
        db.persistDB();
        release();
        expect(await pulled).toBe(false);
        expect(db.DB.notes[0]!.title).toBe('made during the pull');
        await vi.advanceTimersByTimeAsync(2000);
        expect(storedSnapshot(disk.entries)!.notes[0]!.title).toBe('made during the pull');
        expect((service.snapshots.get(EMAIL)?.data as StoreSnapshot).notes[0]!.title).toBe('made during the pull');
      },
    ],
    [
      'd) a refused backup import had already replaced the collection in memory and asked for a push',
      async () => {
        disk.entries = entriesOf(collection('local'));
        await openDocument();
        const before = new Map(disk.entries);
        disk.refuse = 'QuotaExceededError';
        const read = imports.readBackupFile(JSON.stringify(collection('imported')));
        expect(read.ok && (await imports.applyImportedDB(read.record))).toBe(false);
        expect(db.DB.notes.map((n) => n.id)).toEqual(['n-local']);
        expect(disk.entries).toEqual(before);
        await vi.advanceTimersByTimeAsync(5000);
        expect(puts()).toHaveLength(0);
        expect(service.snapshots.has(EMAIL)).toBe(false);
      },
    ],
  ])('%s', async (_fault, run) => {
    await run();
  });
});
