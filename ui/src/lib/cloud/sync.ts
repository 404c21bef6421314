import { buildSnapshot, ensureDBHydrated, getStoreHealth, isHydrated, isValidStore, persistDB, replaceCollectionOnDisk } from '../store/db';
import { repairCollection } from '../store/repair';
import { onCollectionSaved } from '../store/saved';
import { readLocal, removeLocal, writeLocal } from '../store/storage';
import type { StoreSnapshot } from '../store/types';
import { apiDeleteSnapshot, apiGetSnapshot, apiPutSnapshot, isCloudConfigured } from './api';
import { getAuthUser, setAuthUser } from './session';

export const LAST_PUSH_KEY = 'veskora-last-push-at';
export const LAST_PULL_KEY = 'veskora-last-pull-at';
/** The local collection as it was just before a cloud copy replaced it (latest only). */
export const REPLACED_LOCAL_KEY = 'veskora-db-v1-replaced-by-cloud';

export const PUSH_DEBOUNCE_MS = 2000;
export const PULL_MIN_GAP_MS = 60_000;
export const NEWER_TOLERANCE_MS = 3000;

export type SyncOutcome = 'offline' | 'error' | 'uploaded' | 'downloaded';

let pushTimer: ReturnType<typeof setTimeout> | null = null;
let pushInFlight = false;
/** Saves seen in this document; a pull applies only when none came in while it ran. */
let localChanges = 0;
let stopListening: (() => void) | null = null;

/** Start-up: every save of the collection asks for an upload. */
export function initCloudSync(): void {
  stopListening ??= onCollectionSaved(() => {
    localChanges++;
    scheduleCloudPush();
  });
}

/** For tests: stop following saves. */
export function stopCloudSync(): void {
  stopListening?.();
  stopListening = null;
}

function readStamp(key: string): number {
  const value = Number(readLocal(key) ?? 0);
  return Number.isFinite(value) ? value : 0;
}

/** Restarts the upload timer; a burst of saves gives one upload. */
export function scheduleCloudPush(): void {
  if (pushTimer !== null) clearTimeout(pushTimer);
  pushTimer = setTimeout(() => {
    pushTimer = null;
    void pushCloudSnapshot();
  }, PUSH_DEBOUNCE_MS);
}

/** Uploads the whole collection now. Nothing is queued when one is already running. */
export async function pushCloudSnapshot(): Promise<boolean> {
  if (pushInFlight || !isCloudConfigured()) return false;
  // Until the stored collection is loaded and readable, memory holds the
  // built-in one, which must never replace the user's cloud copy.
  if (!isHydrated() || getStoreHealth().keepingUnreadable) return false;
  pushInFlight = true;
  try {
    if (!(await apiPutSnapshot(buildSnapshot()))) {
      console.warn('[cloud] 推送失败');
      return false;
    }
    writeLocal(LAST_PUSH_KEY, String(Date.now()));
    return true;
  } finally {
    pushInFlight = false;
  }
}

/** Downloads and applies the cloud copy when it is newer than the last known equal state. */
export async function pullCloudIfNewer(): Promise<boolean> {
  if (pushTimer !== null) return false;
  const now = Date.now();
  if (now - readStamp(LAST_PULL_KEY) < PULL_MIN_GAP_MS) return false;
  writeLocal(LAST_PULL_KEY, String(now));

  const changesBefore = localChanges;
  const copy = await apiGetSnapshot();
  if (!copy.ok || copy.data === null || copy.updatedAt === null) return false;
  const updatedAt = Date.parse(copy.updatedAt);
  if (!Number.isFinite(updatedAt) || updatedAt <= readStamp(LAST_PUSH_KEY) + NEWER_TOLERANCE_MS) return false;
  if (!isValidStore(copy.data)) return false;

  // A change made while the copy was downloading is newer than the copy: it stays and goes up.
  const unchanged = () => localChanges === changesBefore;
  if (!(await replaceWithCloudCopy(copy.data, 'pull', unchanged))) {
    if (!unchanged() && pushTimer === null) scheduleCloudPush();
    return false;
  }
  return true;
}

/** The first synchronisation after sign-in: an existing cloud copy wins. */
export async function syncAfterLogin(): Promise<SyncOutcome> {
  await ensureDBHydrated();
  const copy = await apiGetSnapshot();
  if (!copy.ok) return copy.status === 0 || copy.status === 401 ? 'offline' : 'error';
  if (copy.data === null) return (await pushCloudSnapshot()) ? 'uploaded' : 'error';
  if (!isValidStore(copy.data)) return 'error';
  return (await replaceWithCloudCopy(copy.data, 'sign-in')) ? 'downloaded' : 'error';
}

/** Deletes the cloud copy; the next save uploads again. */
export async function clearCloudSnapshot(): Promise<boolean> {
  const ok = await apiDeleteSnapshot();
  if (ok) removeLocal(LAST_PUSH_KEY);
  return ok;
}

async function replaceWithCloudCopy(copy: StoreSnapshot, reason: ReplacedLocal['reason'], wanted?: () => boolean): Promise<boolean> {
  repairCollection(copy);
  if (!(await replaceCollection(copy, reason, wanted))) return false;
  adoptCloudName(copy);
  writeLocal(LAST_PUSH_KEY, String(Date.now()));
  return true;
}

function adoptCloudName(copy: StoreSnapshot): void {
  const name = copy.user?.name;
  const current = getAuthUser();
  if (!current || typeof name !== 'string' || !name) return;
  try {
    setAuthUser({ ...current, name });
  } catch {
    // the collection is applied; the name shows again after the next check
  }
}

// ---- the replaced local collection ------------------------------------------------

export interface ReplacedLocal {
  /** When it was replaced, ISO 8601 UTC. */
  savedAt: string;
  reason: 'sign-in' | 'pull' | 'restore';
  snapshot: StoreSnapshot;
}

/**
 * Keeps the collection that is about to be replaced, so that local changes
 * lost to a cloud copy can be brought back. Skipped when nothing would be
 * lost (the two are the same), which also keeps an earlier, useful backup.
 */
function keepReplacedLocal(reason: ReplacedLocal['reason'], incoming: StoreSnapshot): boolean {
  let snapshotText: string;
  try {
    const current = buildSnapshot();
    snapshotText = JSON.stringify(current);
    const after = { ...current, ...incoming, user: incoming.user ?? current.user };
    if (snapshotText === JSON.stringify(after)) return false;
  } catch {
    return false;
  }
  const record = `{"savedAt":${JSON.stringify(new Date().toISOString())},"reason":"${reason}","snapshot":${snapshotText}}`;
  return writeLocal(REPLACED_LOCAL_KEY, record);
}

/**
 * Applies a whole collection, keeping the one it replaces in the backup slot
 * first. Memory takes it over only once the disk holds it; false when storage
 * refused it or `wanted` turned false meanwhile.
 */
function replaceCollection(incoming: StoreSnapshot, reason: ReplacedLocal['reason'], wanted?: () => boolean): Promise<boolean> {
  keepReplacedLocal(reason, incoming);
  return replaceCollectionOnDisk(incoming, wanted);
}

/** The collection a cloud copy last replaced on this device, or null. */
export function getReplacedLocal(): ReplacedLocal | null {
  const text = readLocal(REPLACED_LOCAL_KEY);
  if (!text) return null;
  try {
    const value = JSON.parse(text) as Partial<ReplacedLocal>;
    if (typeof value.savedAt !== 'string' || !isValidStore(value.snapshot)) return null;
    const reason = value.reason === 'pull' || value.reason === 'restore' ? value.reason : 'sign-in';
    return { savedAt: value.savedAt, reason, snapshot: value.snapshot };
  } catch {
    return null;
  }
}

/**
 * Brings the replaced collection back as the current one (it is then saved and
 * uploaded like any change). The collection it replaces takes its place in the
 * slot, so a restore can itself be undone. The caller reloads the document.
 */
export async function restoreReplacedLocal(): Promise<boolean> {
  const kept = getReplacedLocal();
  if (!kept) return false;
  repairCollection(kept.snapshot);
  if (!(await replaceCollection(kept.snapshot, 'restore'))) return false;
  // the disk holds it already: this announces it
  persistDB([]);
  return true;
}
