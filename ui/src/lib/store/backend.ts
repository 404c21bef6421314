// Where the collection lives between documents: a transactional store of
// text entries (see records.ts for the keys). The browser keeps it in
// IndexedDB; the desktop app in a SQLite file owned by the host.

export type Entries = Map<string, string>;

// The layout of the entries (records.ts); "1" was one entry per record.
export const DB_VERSION_TEXT = '2';

export type BackendLoad = { ok: true; entries: Entries } | { ok: false; error: string };
export type BackendCommit = { ok: true } | { ok: false; error: string };

export interface StoreBackend {
  readonly kind: 'indexeddb' | 'host' | 'unavailable';
  /**
   * Every entry; an empty map when nothing was ever stored. `each`, when
   * given, sees every entry as it arrives, before the promise resolves, so
   * the caller can work on the first entries while the rest is read.
   */
  load(each?: (key: string, value: string) => void): Promise<BackendLoad>;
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
