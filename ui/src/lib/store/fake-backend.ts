import type { BackendCommit, BackendLoad, Entries, EntryValue, StoreBackend } from './backend';
import { keptValue } from './backend-idb';
import { RecordTracker } from './records';
import type { StoreSnapshot } from './types';

/**
 * A backend in memory for tests: commits apply whole, or not at all when
 * `refuse` is set. With `values`, it keeps chunks as their records, as
 * IndexedDB does.
 */
export interface FakeBackend extends StoreBackend<EntryValue> {
  entries: Entries<EntryValue>;
  commits: number;
  refuse: string | null;
  /** When set, load fails with this text. */
  unreadable: string | null;
}

export function fakeBackend(initial?: Entries<EntryValue>, values = false): FakeBackend {
  const b: FakeBackend = {
    kind: 'indexeddb',
    entries: new Map(initial),
    commits: 0,
    refuse: null,
    unreadable: null,
    async load(each): Promise<BackendLoad<EntryValue>> {
      if (b.unreadable !== null) return { ok: false, error: b.unreadable };
      // records come back as copies, as from a database
      const entries = new Map([...b.entries].map(([k, v]) => [k, typeof v === 'string' ? v : structuredClone(v)]));
      if (each) for (const [key, value] of entries) each(key, value);
      return { ok: true, entries };
    },
    async commit(puts, deletes): Promise<BackendCommit> {
      if (b.refuse !== null) return { ok: false, error: b.refuse };
      for (const key of deletes) b.entries.delete(key);
      for (const [key, value] of puts) b.entries.set(key, values ? keptValue(key, value) : value);
      b.commits++;
      return { ok: true };
    },
  };
  return b;
}

/** The collection the entries hold, as a plain snapshot (null when none). */
export function storedSnapshot(entries: Entries<EntryValue>): StoreSnapshot | null {
  const decoded = new RecordTracker().decode(entries);
  if (!decoded.ok) throw new Error('stored entries cannot be read');
  return decoded.snapshot;
}

/** Entries holding `snapshot`, as a save would write them. */
export function entriesOf(snapshot: StoreSnapshot): Entries {
  const set = new RecordTracker().changes({ user: snapshot.user!, ...snapshot, reviewLog: snapshot.reviewLog ?? [] }, true);
  return new Map(set.puts);
}
