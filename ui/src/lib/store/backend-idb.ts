import type { BackendCommit, BackendLoad, Entries, EntryValue, StoreBackend } from './backend';
import { isChunkKey } from './records';

export const IDB_NAME = 'veskora';
// 2: chunks are kept as arrays of records instead of their JSON text. Reading
// a structured value back costs far less than parsing text and leaves no text
// behind for the collector; the upgrade turns every chunk of a version-1
// database into its array in the one upgrade transaction.
export const IDB_VERSION = 2;
const STORE = 'entries';
/** Entries read per request while loading. */
const LOAD_RUN = 4;

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

function errorText(e: unknown): string {
  if (e instanceof DOMException) return `${e.name}: ${e.message}`;
  return String(e);
}

function open(factory: IDBFactory, name: string): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const req = factory.open(name, IDB_VERSION);
    req.onupgradeneeded = (event) => {
      if (!req.result.objectStoreNames.contains(STORE)) req.result.createObjectStore(STORE);
      else if (event.oldVersion < 2) chunksToValues(req.transaction!.objectStore(STORE));
    };
    req.onsuccess = () => {
      const db = req.result;
      // Another document upgrading the database must not wait for this one.
      db.onversionchange = () => db.close();
      resolve(db);
    };
    req.onerror = () => reject(req.error);
    req.onblocked = () => reject(new Error('the database is held open by an older version of the app'));
  });
}

/** An entry's text as this database keeps it: a chunk as its records (always a JSON array). */
export function keptValue(key: string, text: string): EntryValue {
  return isChunkKey(key) ? (JSON.parse(text) as unknown[]) : text;
}

function chunksToValues(store: IDBObjectStore): void {
  const range = IDBKeyRange.bound('k/', 'k0', false, true);
  store.openCursor(range).onsuccess = (e) => {
    const cursor = (e.target as IDBRequest<IDBCursorWithValue | null>).result;
    if (!cursor) return;
    if (typeof cursor.value === 'string') {
      try {
        cursor.update(keptValue(String(cursor.key), cursor.value));
      } catch {
        // an unreadable chunk stays as it was: loading reports it
      }
    }
    cursor.continue();
  };
}

/** The collection's entries in one IndexedDB object store. */
export function indexedDbBackend(factory: IDBFactory = indexedDB, name: string = IDB_NAME): StoreBackend<EntryValue> {
  let opened: Promise<IDBDatabase> | null = null;
  const db = () => (opened ??= open(factory, name).catch((e) => {
    opened = null;
    throw e;
  }));

  return {
    kind: 'indexeddb',
    async load(each): Promise<BackendLoad<EntryValue>> {
      try {
        const tx = (await db()).transaction(STORE, 'readonly');
        const store = tx.objectStore(STORE);
        // The keys first, then the values in runs: each run is handed over
        // while the database reads the next ones.
        const keys = await request(store.getAllKeys());
        const entries: Entries<EntryValue> = new Map();
        const runs: Promise<void>[] = [];
        for (let i = 0; i < keys.length; i += LOAD_RUN) {
          const run = keys.slice(i, i + LOAD_RUN);
          const read = request(store.getAll(IDBKeyRange.bound(run[0]!, run[run.length - 1]!)));
          runs.push(
            read.then((values) => {
              for (let j = 0; j < run.length; j++) {
                const key = String(run[j]);
                const value = values[j] as EntryValue;
                entries.set(key, value);
                each?.(key, value);
              }
            }),
          );
        }
        await Promise.all(runs);
        return { ok: true, entries };
      } catch (e) {
        return { ok: false, error: errorText(e) };
      }
    },
    async commit(puts, deletes): Promise<BackendCommit> {
      try {
        const database = await db();
        // all parsed before the transaction opens: a chunk that is no JSON leaves it unopened
        const values = puts.map(([key, text]) => keptValue(key, text));
        // "strict": the commit is reported only once the disk holds it.
        const tx = database.transaction(STORE, 'readwrite', { durability: 'strict' });
        const done = new Promise<void>((resolve, reject) => {
          tx.oncomplete = () => resolve();
          tx.onabort = () => reject(tx.error ?? new Error('the transaction was aborted'));
          tx.onerror = () => reject(tx.error);
        });
        const store = tx.objectStore(STORE);
        for (const key of deletes) store.delete(key);
        puts.forEach(([key], i) => store.put(values[i], key));
        await done;
        return { ok: true };
      } catch (e) {
        return { ok: false, error: errorText(e) };
      }
    },
  };
}
