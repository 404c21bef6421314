// The one place that touches Web Storage. Storage can be missing (privacy
// modes), throw on access (blocked cookies) or throw on write (quota), so every
// call is guarded and reports through its return value instead of throwing.

type Area = 'local' | 'session';

function area(kind: Area): Storage | null {
  try {
    if (typeof window === 'undefined') return null;
    return kind === 'local' ? window.localStorage : window.sessionStorage;
  } catch {
    return null;
  }
}

/** The stored text, or null when absent or unreadable. */
export function readLocal(key: string): string | null {
  return read('local', key);
}

/**
 * A text made only when it is written: its length is known before. A write
 * that is sure to be refused then costs nothing.
 */
export interface LazyText {
  readonly length: number;
  toString(): string;
}

/** True when the value is now stored. */
export function writeLocal(key: string, value: string | LazyText): boolean {
  return write('local', key, value);
}

export function removeLocal(key: string): boolean {
  try {
    const s = area('local');
    if (!s) return false;
    s.removeItem(key);
    refused.clear();
    return true;
  } catch {
    return false;
  }
}

/** Keys currently in local storage that start with the prefix. */
export function localKeysWithPrefix(prefix: string): string[] {
  const out: string[] = [];
  try {
    const s = area('local');
    if (!s) return out;
    for (let i = 0; i < s.length; i++) {
      const k = s.key(i);
      if (k !== null && k.startsWith(prefix)) out.push(k);
    }
  } catch {
    // an unreadable store has no keys we could use
  }
  return out;
}

export function readSession(key: string): string | null {
  return read('session', key);
}

export interface StorageRead {
  /** False when the storage could not be asked at all. */
  ok: boolean;
  value: string | null;
}

/** Like readLocal, but tells "absent" apart from "could not read". */
export function tryReadLocal(key: string): StorageRead {
  return tryRead('local', key);
}

export function tryReadSession(key: string): StorageRead {
  return tryRead('session', key);
}

function tryRead(kind: Area, key: string): StorageRead {
  try {
    const s = area(kind);
    if (!s) return { ok: false, value: null };
    return { ok: true, value: s.getItem(key) };
  } catch {
    return { ok: false, value: null };
  }
}

export function writeSession(key: string, value: string): boolean {
  return write('session', key, value);
}

function read(kind: Area, key: string): string | null {
  try {
    const s = area(kind);
    return s ? s.getItem(key) : null;
  } catch {
    return null;
  }
}

/**
 * The shortest value refused for lack of room, by local key. Writing a value
 * of many megabytes that the quota refuses takes seconds, so a value at least
 * as long under the same key is refused at once, until room may have been
 * freed: a removal or a shrunk value here, any change from another document
 * (the "storage" event), or a reload, which starts with nothing remembered.
 */
const refused = new Map<string, number>();

if (typeof window !== 'undefined') window.addEventListener('storage', () => refused.clear());

function write(kind: Area, key: string, value: string | LazyText): boolean {
  const local = kind === 'local';
  if (local && value.length >= (refused.get(key) ?? Infinity)) return false;
  try {
    const s = area(kind);
    if (!s) return false;
    // Another key's shrinking value frees room for the refused ones.
    const before = local && [...refused.keys()].some((k) => k !== key) ? s.getItem(key) : null;
    s.setItem(key, String(value));
    if (before !== null && value.length < before.length) refused.clear();
    return true;
  } catch (e) {
    if (local && isQuotaError(e)) refused.set(key, value.length);
    return false;
  }
}

function isQuotaError(e: unknown): boolean {
  // The name differs between engines; the legacy code 22 is common to them.
  return e instanceof DOMException && (e.name === 'QuotaExceededError' || e.name === 'NS_ERROR_DOM_QUOTA_REACHED' || e.code === 22);
}
