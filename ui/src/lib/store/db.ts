// A save schedules the upload and the upload reads the collection: a known cycle,
// to be cut when persistence moves behind its own interface.
// eslint-disable-next-line import-x/no-cycle
import { scheduleCloudPush } from '../cloud/sync';
import { tr } from '../i18n/locale';
import { createBuiltinCollection } from './builtin';
import { type LazyText, localKeysWithPrefix, readLocal, tryReadLocal, writeLocal } from './storage';
import { createCollectionSerializer } from './serialize';
import type { Collection, Project, RootProject, StoreSnapshot, UserProfile } from './types';

export const STORE_KEY = 'veskora-db-v1';
export const DB_VERSION = 1;
export const DEMO_FLAG_KEY = 'veskora-demo';
export const SAMPLE_ASKED_KEY = 'veskora-sample-asked';

/** A stored value that could not be loaded is copied under this prefix plus a time stamp. */
export const STORE_BACKUP_KEY_PREFIX = 'veskora-db-v1-unreadable-';

/** Raised on window whenever the collection could not be written (detail: StoreSaveFailure). */
export const STORE_SAVE_FAILED_EVENT = 'veskora-store-save-failed';
/** Raised on window when the stored value could not be loaded (detail: StoreUnreadable). */
export const STORE_UNREADABLE_EVENT = 'veskora-store-unreadable';

export interface StoreSaveFailure {
  /**
   * "write-failed": storage refused the value (quota full, storage blocked).
   * "unreadable-kept": an unreadable stored value could not be backed up, so it
   * is not overwritten; the change lives in memory only.
   */
  reason: 'write-failed' | 'unreadable-kept';
}

export interface StoreUnreadable {
  /** Where the unreadable value now also lives; null when no copy could be made. */
  backupKey: string | null;
}

export interface StoreHealth {
  lastSaveFailed: boolean;
  unreadableBackupKey: string | null;
  /** True while an unreadable value without a backup blocks saving. */
  keepingUnreadable: boolean;
}

/** The collection of this document. Never replaced: its fields are. */
export const DB: Collection = createBuiltinCollection();

/** Every root project and each direct child, by id; same objects as in the tree. */
export const projectMap = new Map<string, Project>();
rebuildProjectMap(DB.projects);

let hydrated = false;
let restoredDemo = false;
let storedValueChecked = false;
let keepingUnreadable = false;
let unreadableBackupKey: string | null = null;
let lastSaveFailed = false;
let saveQueued = false;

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
    Array.isArray(v.reviewCards)
  );
}

export function buildSnapshot(): StoreSnapshot & { user: UserProfile } {
  return {
    version: DB_VERSION,
    user: { ...DB.user },
    projects: DB.projects,
    notes: DB.notes,
    inboxItems: DB.inboxItems,
    reviewCards: DB.reviewCards,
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
  rebuildProjectMap(DB.projects);
}

/** Makes the snapshot the current collection and stores it. Trusts its input. */
export function applySnapshot(snapshot: StoreSnapshot): void {
  takeOver(snapshot);
  let text: string;
  try {
    text = JSON.stringify(snapshot);
  } catch {
    return;
  }
  writeStore(text);
}

/** Saves the whole collection and asks for a cloud push. */
// Keeps each record's text between saves; see serialize.ts.
const serializeCollection = createCollectionSerializer();

/** User-timing name of the latest save, for the browser's profiler and our benchmarks. */
export const SAVE_MEASURE = 'veskora-save';

export function persistDB(): void {
  saveQueued = false;
  if (restoredDemo) return;
  const start = performance.now();
  try {
    writeStore(serializeCollection(buildSnapshot()));
  } catch {
    // a collection that cannot be serialised stays in memory; the push still runs
  }
  // only the latest is kept on the timeline; observers see every one
  performance.clearMeasures(SAVE_MEASURE);
  performance.measure(SAVE_MEASURE, { start });
  scheduleCloudPush();
}

/** The latest a queued save waits for a frame (hidden documents get none). */
export const SAVE_AFTER_PAINT_LIMIT_MS = 100;

/**
 * persistDB once the current frame is on screen, so that a long save follows
 * the visible answer to an input instead of holding it back. Any save before
 * then (another change, hiding or leaving the page) includes this change, and
 * the queued one is dropped.
 */
export function persistDBAfterPaint(): void {
  if (saveQueued) return;
  saveQueued = true;
  const run = () => {
    if (saveQueued) persistDB();
  };
  // A frame callback runs just before the paint; the task it posts, after it.
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(run, 0));
  setTimeout(run, SAVE_AFTER_PAINT_LIMIT_MS);
}

export function ensureDBHydrated(): void {
  if (hydrated) return;
  hydrated = true;
  try {
    const stored = checkStoredValue();
    if (stored.snapshot) {
      // The stored text is this very snapshot, so writing it back is skipped.
      takeOver(stored.snapshot);
    } else if (stored.readable && !stored.present && readLocal(DEMO_FLAG_KEY) === null) {
      applySnapshot(defaultCollection());
    }
  } catch {
    // nothing loaded: the built-in collection stays
  }
  if (typeof window !== 'undefined') {
    window.addEventListener('beforeunload', () => persistDB());
  }
  if (typeof document !== 'undefined') {
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'hidden') persistDB();
    });
  }
}

export function isHydrated(): boolean {
  return hydrated;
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
  };
}

interface StoredValue {
  readable: boolean;
  present: boolean;
  snapshot: StoreSnapshot | null;
}

/**
 * Reads the stored collection once per document, before anything may write
 * it. A value that is there but cannot be loaded is copied to a backup key
 * first; when even that fails, saving is held back so it is not overwritten.
 */
function checkStoredValue(): StoredValue {
  storedValueChecked = true;
  const read = tryReadLocal(STORE_KEY);
  if (!read.ok) return { readable: false, present: false, snapshot: null };
  const text = read.value;
  if (text === null || text === '') return { readable: true, present: false, snapshot: null };
  let parsed: unknown = undefined;
  try {
    parsed = JSON.parse(text);
  } catch {
    parsed = undefined;
  }
  if (isValidStore(parsed)) return { readable: true, present: true, snapshot: parsed };
  keepUnreadable(text);
  return { readable: true, present: true, snapshot: null };
}

function keepUnreadable(text: string): void {
  let key: string | null = null;
  for (const existing of localKeysWithPrefix(STORE_BACKUP_KEY_PREFIX)) {
    if (readLocal(existing) === text) {
      key = existing;
      break;
    }
  }
  if (key === null) {
    const candidate = STORE_BACKUP_KEY_PREFIX + Date.now();
    if (writeLocal(candidate, text)) key = candidate;
  }
  unreadableBackupKey = key;
  keepingUnreadable = key === null;
  dispatch<StoreUnreadable>(STORE_UNREADABLE_EVENT, { backupKey: key });
}

/**
 * Lets saving overwrite an unreadable stored value that could not be backed
 * up. Only for an explicit user decision (after being shown the problem).
 */
export function releaseUnreadableStoredValue(): void {
  keepingUnreadable = false;
}

function writeStore(text: string | LazyText): boolean {
  if (!storedValueChecked) checkStoredValue();
  if (keepingUnreadable) {
    reportSaveFailure('unreadable-kept');
    return false;
  }
  if (!writeLocal(STORE_KEY, text)) {
    reportSaveFailure('write-failed');
    return false;
  }
  lastSaveFailed = false;
  return true;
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
  return { lastSaveFailed, unreadableBackupKey, keepingUnreadable };
}

/** True after clearStoredDB in this document: saving is switched off. */
export function isRestoredDemo(): boolean {
  return restoredDemo;
}

export function setRestoredDemo(on: boolean): void {
  restoredDemo = on;
}
