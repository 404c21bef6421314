import { beforeEach, describe, expect, it, vi } from 'vitest';
import type * as DbModule from './db';
import { type FakeBackend, fakeBackend, storedSnapshot } from './fake-backend';
import type * as KeptModule from './kept-copies';
import type { StoreSnapshot } from './types';

let db: typeof DbModule;
let kept: typeof KeptModule;
let disk: FakeBackend;

const collection = (tag: string): StoreSnapshot => ({
  version: 1,
  user: { name: tag, email: '', avatar: tag[0]! },
  projects: [{ id: 'p-home', name: tag, color: '#6366f1', noteCount: 0, children: [] }],
  notes: [{ id: `n-${tag}`, title: tag, excerpt: '', source: 'manual', projectId: 'p-home', tags: [], status: 'archived', createdAt: '2026-01-01', favorite: false, content: tag }],
  inboxItems: [],
  reviewCards: [],
});

/** A new document whose old local-storage key holds `stored` (moved into the database when readable). */
async function load(stored: string | null) {
  vi.resetModules();
  localStorage.clear();
  localStorage.setItem('veskora-locale', 'en');
  localStorage.setItem('veskora-sample-asked', '1');
  if (stored !== null) localStorage.setItem('veskora-db-v1', stored);
  disk = fakeBackend();
  db = await import('./db');
  db.setStoreBackend(disk);
  kept = await import('./kept-copies');
  await db.ensureDBHydrated();
}

const noteIds = () => db.DB.notes.map((n) => n.id);

beforeEach(() => vi.useRealTimers());

describe('kept copies', () => {
  it('lists nothing when nothing was protected', async () => {
    await load(JSON.stringify(collection('a')));
    expect(await kept.listKeptCopies()).toEqual([]);
  });

  it('an unreadable value that still holds the three lists can be downloaded as kept and restored', async () => {
    // A future version the loader refuses; its lists are intact.
    const text = JSON.stringify({ ...collection('old'), version: 2 });
    await load(text);
    expect(noteIds()).not.toContain('n-old');
    const [copy] = await kept.listKeptCopies();
    expect(copy).toMatchObject({ kind: 'unreadable', restorable: true });
    expect(await kept.keptCopyText(copy!.id)).toBe(text);
    expect(await kept.restoreKeptCopy(copy!.id)).toBe(true);
    expect(noteIds()).toEqual(['n-old']);
    expect(await db.flushDB()).toBe(true);
    expect(storedSnapshot(disk.entries)!.notes.map((n) => n.id)).toEqual(['n-old']);
  });

  it('an unreadable value that is no collection is offered for download only', async () => {
    await load('{"projects": [');
    const [copy] = await kept.listKeptCopies();
    expect(copy).toMatchObject({ kind: 'unreadable', restorable: false });
    expect(await kept.restoreKeptCopy(copy!.id)).toBe(false);
    expect(await kept.keptCopyText(copy!.id)).toBe('{"projects": [');
  });

  it('the local collection a cloud copy replaced is listed with its date and reason, and comes back', async () => {
    await load(JSON.stringify(collection('local')));
    localStorage.setItem(
      'veskora-db-v1-replaced-by-cloud',
      JSON.stringify({ savedAt: '2026-03-04T05:06:07.000Z', reason: 'sign-in', snapshot: collection('mine') }),
    );
    expect(await kept.listKeptCopies()).toEqual([
      { id: 'replaced', kind: 'replaced', savedAt: Date.parse('2026-03-04T05:06:07.000Z'), reason: 'sign-in', restorable: true },
    ]);
    expect(JSON.parse((await kept.keptCopyText('replaced'))!).notes[0].id).toBe('n-mine');
    expect(await kept.restoreKeptCopy('replaced')).toBe(true);
    expect(noteIds()).toEqual(['n-mine']);
    // the collection it replaced is kept in turn
    expect(JSON.parse((await kept.keptCopyText('replaced'))!).notes[0].id).toBe('n-local');
  });

  it('refuses ids that are not kept copies', async () => {
    await load(JSON.stringify(collection('a')));
    expect(await kept.keptCopyText('veskora-auth')).toBeNull();
    expect(await kept.keptCopyText('unreadable')).toBeNull();
    expect(await kept.restoreKeptCopy('veskora-db-v1')).toBe(false);
  });
});
