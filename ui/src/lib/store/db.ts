import { isDesktopApp } from '../host/bridge';
import { tr } from '../i18n/locale';
import { type EntryValue, type StoreBackend, unavailableBackend } from './backend';
import { hostBackend } from './backend-host';
import { indexedDbBackend } from './backend-idb';
import { createBuiltinCollection } from './builtin';
import { CARDS_LIST, chunkList, isChunkKey, RecordTracker, type ChangeSet } from './records';
import { needsRepair, repairCollection } from './repair';
import { announceCollectionSaved } from './saved';
import { readLocal, removeLocal, tryReadLocal } from './storage';
import type { Collection, Project, ReviewLogEntry, RootProject, StoreSnapshot, UserProfile } from './types';

/** Where earlier versions kept the whole collection; read once, to move it into the database. */
export const STORE_KEY = 'veskora-db-v1';
export const DB_VERSION = 1;
export const DEMO_FLAG_KEY = 'veskora-demo';
export const SAMPLE_ASKED_KEY = 'veskora-sample-asked';

/** Raised on window whenever the collection could not be written (detail: StoreSaveFailure). */
export const STORE_SAVE_FAILED_EVENT = 'veskora-store-save-failed';
/** Raised on window when the stored value could not be loaded (detail: StoreUnreadable). */
export const STORE_UNREADABLE_EVENT = 'veskora-store-unreadable';

export interface StoreSaveFailure {
  /**
   * "write-failed": storage refused the change (quota full, storage blocked).
   * "unreadable-kept": the stored collection could not be read, so nothing is
   * written over it; the change lives in memory only.
   */
  reason: 'write-failed' | 'unreadable-kept';
}

export interface StoreUnreadable {
  /** Where the unreadable collection is: the old local-storage key, or the database. */
  source: 'local-storage' | 'database';
}

export interface StoreHealth {
  lastSaveFailed: boolean;
  /**
   * True while the stored collection cannot be read: it is kept as it is,
   * nothing is saved over it and nothing is pushed to the cloud, until the
   * user decides (an import, or releaseUnreadableStoredValue).
   */
  keepingUnreadable: boolean;
  unreadableSource: StoreUnreadable['source'] | null;
}

/** The collection of this document. Never replaced: its fields are. */
export const DB: Collection = createBuiltinCollection();

/** Every root project and each direct child, by id; same objects as in the tree. */
export const projectMap = new Map<string, Project>();
rebuildProjectMap(DB.projects);

let hydration: Promise<void> | null = null;
let hydrated = false;
let restoredDemo = false;
let unreadableSource: StoreUnreadable['source'] | null = null;
let lastSaveFailed = false;
let saveQueued = false;
/** The records a queued save names; 'all' when one of its requests named none. */
let queuedChanged: object[] | 'all' | null = null;

let backend: StoreBackend<EntryValue> | null = null;
const tracker = new RecordTracker();

export function genId(prefix: string): string {
  return prefix + Date.now().toString(36) + Math.random().toString(36).slice(2, 6);
}

export function isValidStore(value: unknown): value is StoreSnapshot {
  if (typeof value !== 'object' || value === null) return false;
  const v = value as Record<string, unknown>;
  return (
    v.version === DB_VERSION &&
    Array.isArray(v.projects) &&
    Array.isArray(v.notes) &&
    Array.isArray(v.inboxItems) &&
    Array.isArray(v.reviewCards) &&
    // older collections have no log; one that has it must hold a list
    (v.reviewLog === undefined || Array.isArray(v.reviewLog))
  );
}

export function buildSnapshot(): StoreSnapshot & { user: UserProfile; reviewLog: ReviewLogEntry[] } {
  return {
    version: DB_VERSION,
    user: { ...DB.user },
    projects: DB.projects,
    notes: DB.notes,
    inboxItems: DB.inboxItems,
    reviewCards: DB.reviewCards,
    reviewLog: DB.reviewLog,
  };
}

function rebuildProjectMap(roots: RootProject[]): void {
  projectMap.clear();
  for (const root of roots) {
    projectMap.set(root.id, root);
    for (const child of root.children ?? []) projectMap.set(child.id, child);
  }
}

function takeOver(snapshot: StoreSnapshot): void {
  if (snapshot.user) DB.user = snapshot.user;
  DB.projects = snapshot.projects;
  DB.notes = snapshot.notes;
  DB.inboxItems = snapshot.inboxItems;
  DB.reviewCards = snapshot.reviewCards;
  DB.reviewLog = snapshot.reviewLog ?? [];
  rebuildProjectMap(DB.projects);
}

/** Makes the snapshot the current collection and stores it. Trusts its input. */
export function applySnapshot(snapshot: StoreSnapshot): void {
  takeOver(snapshot);
  tracker.markAll();
  scheduleFlush();
}

/** User-timing names of the latest save and flush, for the browser's profiler and our benchmarks. */
export const SAVE_MEASURE = 'veskora-save';
export const FLUSH_MEASURE = 'veskora-flush';

/** A change reaches the disk at most this long after persistDB (plus the commit itself). */
export const FLUSH_DELAY_MS = 100;

/**
 * Saves the collection: the records changed since the last save are written
 * within FLUSH_DELAY_MS, in one transaction, and the change is announced
 * (the cloud sync uploads on it).
 *
 * `changed` names the records changed in place since the last save; records
 * added, removed or moved, the user and the projects are found without being
 * named. Without it, any record may have changed, and the save compares the
 * whole collection with the disk (a cost that grows with the collection).
 */
export function persistDB(changed?: Iterable<object>): void {
  saveQueued = false;
  queuedChanged = null;
  if (restoredDemo) return;
  const start = performance.now();
  if (changed === undefined) tracker.markAll();
  else for (const record of changed) tracker.mark(record);
  if (unreadableSource !== null) {
    reportSaveFailure('unreadable-kept');
  } else {
    scheduleFlush();
    announceCollectionSaved();
  }
  performance.clearMeasures(SAVE_MEASURE);
  performance.measure(SAVE_MEASURE, { start });
}

/** The latest a queued save waits for a frame (hidden documents get none). */
export const SAVE_AFTER_PAINT_LIMIT_MS = 100;

/**
 * persistDB once the current frame is on screen, so that the save follows
 * the visible answer to an input instead of holding it back. Any save before
 * then includes this change, and the queued one is dropped.
 */
export function persistDBAfterPaint(changed?: Iterable<object>): void {
  // the queued save names every record any of its requests named, or none (all)
  if (changed === undefined) queuedChanged = 'all';
  else if (queuedChanged !== 'all') queuedChanged = [...(queuedChanged ?? []), ...changed];
  if (saveQueued) return;
  saveQueued = true;
  const run = () => {
    if (saveQueued) persistDB(queuedChanged === 'all' ? undefined : (queuedChanged ?? []));
  };
  // A frame callback runs just before the paint; the task it posts, after it.
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(run, 0));
  setTimeout(run, SAVE_AFTER_PAINT_LIMIT_MS);
}

// ---- flushing -------------------------------------------------------------------------

let flushTimer: ReturnType<typeof setTimeout> | null = null;
/** The commit running now; flushes never overlap, so each change set follows the last. */
let flushing: Promise<boolean> | null = null;

function canWrite(): boolean {
  return hydrated && backend !== null && unreadableSource === null && !restoredDemo;
}

function scheduleFlush(): void {
  if (!canWrite() || flushTimer !== null) return;
  flushTimer = setTimeout(() => {
    flushTimer = null;
    void flushDB();
  }, FLUSH_DELAY_MS);
}

/**
 * Writes what changed now instead of after the delay; resolves once it is on
 * disk (true) or was refused (false). Awaited before reloading the document.
 */
export function flushDB(): Promise<boolean> {
  // a save still waiting for its frame names records this flush must write
  if (saveQueued) persistDB(queuedChanged === 'all' ? undefined : (queuedChanged ?? []));
  if (flushTimer !== null) {
    clearTimeout(flushTimer);
    flushTimer = null;
  }
  if (flushing) return flushing.then(() => flushDB());
  if (!canWrite()) return Promise.resolve(unreadableSource === null);
  const start = performance.now();
  let set: ChangeSet;
  try {
    set = tracker.changes(DB);
  } catch {
    // a collection that cannot be serialised (a cycle) stays in memory
    tracker.refused();
    reportSaveFailure('write-failed');
    return Promise.resolve(false);
  }
  tracker.taken();
  performance.clearMeasures(FLUSH_MEASURE);
  performance.measure(FLUSH_MEASURE, { start });
  if (set.puts.length === 0 && set.deletes.length === 0) return Promise.resolve(true);
  return (flushing = commitSet(set).finally(() => {
    flushing = null;
  }));
}

async function commitSet(set: ChangeSet): Promise<boolean> {
  const result = await backend!.commit(set.puts, set.deletes);
  if (!result.ok) {
    tracker.refused();
    reportSaveFailure('write-failed');
    return false;
  }
  tracker.committedAs(set);
  lastSaveFailed = false;
  return true;
}

/**
 * Replaces the whole collection, on disk first: only once the disk holds the
 * new collection does memory take it over. False (and memory unchanged) when
 * storage refused it or `wanted` is false before or after the commit.
 * `release`: the user chose this collection over an unreadable stored one.
 */
export async function replaceCollectionOnDisk(
  snapshot: StoreSnapshot,
  wanted: () => boolean = () => true,
  release = false,
): Promise<boolean> {
  if (!hydrated || backend === null) return false;
  // An unreadable stored collection is replaced only by the user's own choice (an import).
  if (unreadableSource !== null && !release) return false;
  while (flushing) await flushing;
  if (!wanted()) return false;
  if (flushTimer !== null) {
    clearTimeout(flushTimer);
    flushTimer = null;
  }
  const next: Collection = {
    user: snapshot.user ?? DB.user,
    projects: snapshot.projects,
    notes: snapshot.notes,
    inboxItems: snapshot.inboxItems,
    reviewCards: snapshot.reviewCards,
    reviewLog: snapshot.reviewLog ?? [],
  };
  let set: ChangeSet;
  try {
    set = tracker.changes(next, true);
  } catch {
    return false;
  }
  const result = await backend.commit(set.puts, set.deletes);
  if (!result.ok) {
    reportSaveFailure('write-failed');
    return false;
  }
  tracker.committedAs(set);
  unreadableSource = null;
  lastSaveFailed = false;
  if (!wanted()) {
    // memory changed during the commit and wins: the next flush writes it back over this
    scheduleFlush();
    return false;
  }
  takeOver(snapshot);
  return true;
}

// ---- loading --------------------------------------------------------------------------

/** Picks where the collection lives, like the OCR engine: the host's database inside the app. */
function chooseBackend(): StoreBackend<EntryValue> {
  if (isDesktopApp()) return hostBackend();
  if (typeof indexedDB !== 'undefined') return indexedDbBackend();
  return unavailableBackend('this browser offers no database to keep the collection in');
}

/** For tests and benchmarks: the backend the next hydration uses. */
export function setStoreBackend(next: StoreBackend<EntryValue> | null): void {
  backend = next;
}

/**
 * Loads the stored collection once per document; later calls give the same
 * promise. Screens render only after it resolved (the frame shows its boot
 * placeholder until then).
 */
export function ensureDBHydrated(): Promise<void> {
  return (hydration ??= hydrate());
}

export function isHydrated(): boolean {
  return hydrated;
}

/** Set while loading when memory already differs from the disk (a default collection, repairs). */
let loadedChanged = false;

async function hydrate(): Promise<void> {
  backend ??= chooseBackend();
  let migrated = false;
  try {
    // chunks kept as text are parsed as they arrive, while the rest is still being read
    const parsed = new Map<string, unknown>();
    // and every chunk is checked then, while its records are fresh in the cache: a
    // pass over the whole collection afterwards costs a good part of the load
    const sound = new WeakSet<readonly unknown[]>();
    const loaded = await backend.load((key, value) => {
      if (!isChunkKey(key)) return;
      let items: unknown = value;
      if (typeof value === 'string') {
        try {
          items = JSON.parse(value);
        } catch {
          // decoding parses it again and reports it
          return;
        }
        parsed.set(key, items);
      }
      if (Array.isArray(items) && !needsRepair(items, chunkList(key) === CARDS_LIST)) sound.add(items);
    });
    if (!loaded.ok) {
      keepUnreadable('database');
    } else {
      const decoded = tracker.decode(loaded.entries, parsed);
      if (!decoded.ok) keepUnreadable('database');
      else if (decoded.snapshot) {
        adoptLoaded(decoded.snapshot, tracker.everyChunk((items) => sound.has(items)));
        // an older layout is rewritten at once, in one commit with the removal of its entries
        if (tracker.rewriting) migrated = true;
      }
      else migrated = migrateFromLocalStorage();
    }
  } catch {
    keepUnreadable('database');
  }
  hydrated = true;
  if (migrated) {
    // The old key goes only once the database holds its collection.
    if (await flushDB()) removeLocal(STORE_KEY);
  } else if (loadedChanged) {
    scheduleFlush();
  }
  listenForPageHide();
}

/** `checked`: every record was found sound as it was read. */
function adoptLoaded(snapshot: StoreSnapshot, checked = false): void {
  // repaired records differ from what is stored, so the next flush writes them
  if (!checked && repairCollection(snapshot, Date.now(), (card) => tracker.mark(card)) > 0) loadedChanged = true;
  takeOver(snapshot);
}

/** True when a collection came from the old key and still has to be committed. */
function migrateFromLocalStorage(): boolean {
  const read = tryReadLocal(STORE_KEY);
  if (!read.ok) {
    keepUnreadable('local-storage');
    return false;
  }
  const text = read.value;
  if (text === null || text === '') {
    if (readLocal(DEMO_FLAG_KEY) === null) {
      takeOver(defaultCollection());
      loadedChanged = true;
    }
    return false;
  }
  let parsed: unknown = undefined;
  try {
    parsed = JSON.parse(text);
  } catch {
    parsed = undefined;
  }
  if (!isValidStore(parsed)) {
    keepUnreadable('local-storage');
    return false;
  }
  adoptLoaded(parsed);
  return true;
}

let pageHideListening = false;

function listenForPageHide(): void {
  if (pageHideListening || typeof window === 'undefined') return;
  pageHideListening = true;
  const now = () => void flushDB();
  window.addEventListener('pagehide', now);
  window.addEventListener('beforeunload', now);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') now();
  });
  // The desktop host calls this before it closes the window and waits for it.
  (window as unknown as { __veskoraFlush?: () => Promise<boolean> }).__veskoraFlush = flushDB;
}

function defaultCollection(): StoreSnapshot {
  const user = tr('store.defaultUser');
  return {
    version: DB_VERSION,
    user: { name: user, email: '', avatar: user },
    projects: [{ id: 'p-home', name: tr('store.defaultProject'), color: '#6366f1', noteCount: 0, children: [] }],
    notes: [],
    inboxItems: [],
    reviewCards: [],
    reviewLog: [],
  };
}

function keepUnreadable(source: StoreUnreadable['source']): void {
  unreadableSource = source;
  dispatch<StoreUnreadable>(STORE_UNREADABLE_EVENT, { source });
}

/** The unreadable collection's raw text, to offer it to the user as a file; null when there is none to give. */
export async function readUnreadableStoredValue(): Promise<string | null> {
  if (unreadableSource === 'local-storage') return readLocal(STORE_KEY);
  if (unreadableSource === 'database' && backend) {
    const loaded = await backend.load();
    if (!loaded.ok) return null;
    // each entry as its text, whatever form the backend keeps it in
    return JSON.stringify(Object.fromEntries([...loaded.entries].map(([k, v]) => [k, typeof v === 'string' ? v : JSON.stringify(v)])));
  }
  return null;
}

/**
 * Lets saving go on over an unreadable stored collection (the old key stays
 * as it is; the database gets the collection in memory). Only for an
 * explicit user decision, after being shown the problem and the kept copy.
 */
export function releaseUnreadableStoredValue(): void {
  if (unreadableSource === null) return;
  unreadableSource = null;
  tracker.forget();
  scheduleFlush();
}

function reportSaveFailure(reason: StoreSaveFailure['reason']): void {
  lastSaveFailed = true;
  dispatch<StoreSaveFailure>(STORE_SAVE_FAILED_EVENT, { reason });
}

function dispatch<T>(name: string, detail: T): void {
  if (typeof window === 'undefined' || typeof CustomEvent === 'undefined') return;
  try {
    window.dispatchEvent(new CustomEvent<T>(name, { detail }));
  } catch {
    // a listener's failure is not the store's
  }
}

export function getStoreHealth(): StoreHealth {
  return { lastSaveFailed, keepingUnreadable: unreadableSource !== null, unreadableSource };
}

/** True after clearStoredDB in this document: saving is switched off. */
export function isRestoredDemo(): boolean {
  return restoredDemo;
}

export function setRestoredDemo(on: boolean): void {
  // the collection applied just before (the starter state) is still written
  if (on && !restoredDemo) void flushDB();
  restoredDemo = on;
}
