import { getReplacedLocal, restoreReplacedLocal, type ReplacedLocal } from '../cloud/sync';
import { getStoreHealth, readUnreadableStoredValue } from './db';
import { applyImportedDB, readBackupFile } from './import';

// The copies the store keeps when it protects data: a stored collection that
// could not be loaded, and the local collection a cloud copy replaced. Only
// reads through the store's own functions, so it follows the store wherever
// the store keeps things.

export type KeptCopyKind = 'unreadable' | 'replaced';

export interface KeptCopy {
  /** Stable while the copy exists. */
  id: string;
  kind: KeptCopyKind;
  /** When it was kept, ms since the epoch; null when unknown. */
  savedAt: number | null;
  /** Only for a replaced collection: what replaced it. */
  reason?: ReplacedLocal['reason'];
  /** False when the copy cannot be brought back (it does not read as a collection). */
  restorable: boolean;
}

const REPLACED_ID = 'replaced';
const UNREADABLE_ID = 'unreadable';

export async function listKeptCopies(): Promise<KeptCopy[]> {
  const copies: KeptCopy[] = [];
  const replaced = getReplacedLocal();
  if (replaced) {
    const at = Date.parse(replaced.savedAt);
    copies.push({ id: REPLACED_ID, kind: 'replaced', savedAt: Number.isFinite(at) ? at : null, reason: replaced.reason, restorable: true });
  }
  if (getStoreHealth().keepingUnreadable) {
    const text = await readUnreadableStoredValue();
    if (text !== null) copies.push({ id: UNREADABLE_ID, kind: 'unreadable', savedAt: null, restorable: readBackupFile(text).ok });
  }
  return copies.sort((a, b) => (b.savedAt ?? 0) - (a.savedAt ?? 0));
}

/** The copy's text as kept, for a download; null when it is gone. */
export async function keptCopyText(id: string): Promise<string | null> {
  if (id === REPLACED_ID) {
    const replaced = getReplacedLocal();
    return replaced ? JSON.stringify(replaced.snapshot, null, 2) : null;
  }
  if (id === UNREADABLE_ID && getStoreHealth().keepingUnreadable) return readUnreadableStoredValue();
  return null;
}

/**
 * Makes the copy the current collection (saved and uploaded like any change).
 * The copy itself stays where it is. The caller reloads the document.
 */
export async function restoreKeptCopy(id: string): Promise<boolean> {
  if (id === REPLACED_ID) return restoreReplacedLocal();
  const text = await keptCopyText(id);
  if (text === null) return false;
  const read = readBackupFile(text);
  return read.ok && applyImportedDB(read.record);
}
