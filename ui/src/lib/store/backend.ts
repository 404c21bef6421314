// Where the collection lives between documents: a transactional store of
// entries written as text (see records.ts for the keys). The browser keeps it
// in IndexedDB, where chunks are kept as their records; the desktop app in a
// SQLite file owned by the host.

/**
 * An entry as stored: its text, or, for a chunk (records.ts) in a backend
 * that keeps structured values, the array of records itself.
 */
export type EntryValue = string | unknown[];
/** Entries by key; texts unless the backend keeps chunks as values. */
export type Entries<V extends EntryValue = string> = Map<string, V>;

// The layout of the entries (records.ts); "1" was one entry per record.
export const DB_VERSION_TEXT = '2';

export type BackendLoad<V extends EntryValue = string> = { ok: true; entries: Entries<V> } | { ok: false; error: string };
export type BackendCommit = { ok: true } | { ok: false; error: string };

export interface StoreBackend<V extends EntryValue = string> {
  readonly kind: 'indexeddb' | 'host' | 'unavailable';
  /**
   * Every entry; an empty map when nothing was ever stored. `each`, when
   * given, sees every entry as it arrives, before the promise resolves, so
   * the caller can work on the first entries while the rest is read.
   */
  load(each?: (key: string, value: V) => void): Promise<BackendLoad<V>>;
  /** Writes and removes entries in one transaction: all of it is on disk, or none. */
  commit(puts: [string, string][], deletes: string[]): Promise<BackendCommit>;
}

/** For a page that has no place to keep the collection: every save is refused, visibly. */
export function unavailableBackend(error: string): StoreBackend {
  return {
    kind: 'unavailable',
    load: async () => ({ ok: true, entries: new Map() }),
    commit: async () => ({ ok: false, error }),
  };
}
