import type { BackendCommit, BackendLoad, Entries, StoreBackend } from './backend';

export const IDB_NAME = 'veskora';
const IDB_VERSION = 1;
const STORE = 'entries';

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
    req.onupgradeneeded = () => {
      if (!req.result.objectStoreNames.contains(STORE)) req.result.createObjectStore(STORE);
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

/** The collection's entries in one IndexedDB object store. */
export function indexedDbBackend(factory: IDBFactory = indexedDB, name: string = IDB_NAME): StoreBackend {
  let opened: Promise<IDBDatabase> | null = null;
  const db = () => (opened ??= open(factory, name).catch((e) => {
    opened = null;
    throw e;
  }));

  return {
    kind: 'indexeddb',
    async load(): Promise<BackendLoad> {
      try {
        const tx = (await db()).transaction(STORE, 'readonly');
        const store = tx.objectStore(STORE);
        const [keys, values] = await Promise.all([request(store.getAllKeys()), request(store.getAll())]);
        const entries: Entries = new Map();
        for (let i = 0; i < keys.length; i++) entries.set(String(keys[i]), values[i] as string);
        return { ok: true, entries };
      } catch (e) {
        return { ok: false, error: errorText(e) };
      }
    },
    async commit(puts, deletes): Promise<BackendCommit> {
      try {
        // "strict": the commit is reported only once the disk holds it.
        const tx = (await db()).transaction(STORE, 'readwrite', { durability: 'strict' });
        const done = new Promise<void>((resolve, reject) => {
          tx.oncomplete = () => resolve();
          tx.onabort = () => reject(tx.error ?? new Error('the transaction was aborted'));
          tx.onerror = () => reject(tx.error);
        });
        const store = tx.objectStore(STORE);
        for (const key of deletes) store.delete(key);
        for (const [key, value] of puts) store.put(value, key);
        await done;
        return { ok: true };
      } catch (e) {
        return { ok: false, error: errorText(e) };
      }
    },
  };
}
