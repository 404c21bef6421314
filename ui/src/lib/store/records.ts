import { createRecordTexts } from './serialize';
import { DB_VERSION_TEXT, type Entries } from './backend';
import type { Collection, StoreSnapshot } from './types';

// The collection on disk is a set of entries (key → text):
//   "v"               the collection version; present once a collection is stored
//   "u"               the user profile as JSON
//   "o/<list>"        the record keys of a list in order, as a JSON array
//   "r/<list>/<key>"  one record as JSON
// A record's key belongs to the record object, not to its id: ids come from
// imports unchecked and may repeat. Keys start with a prefix random per
// document, so two tabs adding records at once never take the same key.

export const LISTS = [
  ['p', 'projects'],
  ['n', 'notes'],
  ['i', 'inboxItems'],
  ['c', 'reviewCards'],
  // absent from collections stored before the log existed: read as an empty list
  ['l', 'reviewLog'],
] as const;

type ListName = (typeof LISTS)[number][1];

// Lists whose records are written once and never changed in place (the review
// log): a record already on disk keeps its text without being walked again,
// so a save after one rating does not re-read hundreds of thousands of them.
const WRITE_ONCE = new Set<string>(['l']);

export const VERSION_KEY = 'v';
export const USER_KEY = 'u';
export const orderKey = (list: string) => `o/${list}`;
export const recordKey = (list: string, key: string) => `r/${list}/${key}`;

export interface ChangeSet {
  puts: [string, string][];
  deletes: string[];
  /** What is on disk once this set is committed. */
  readonly state: CommittedState;
}

interface CommittedState {
  user: string | null;
  /** Per list: record key → text, and the order as written. */
  lists: Map<string, { texts: Map<string, string>; order: string }>;
}

function emptyState(): CommittedState {
  return { user: null, lists: new Map() };
}

export type DecodeResult = { ok: true; snapshot: StoreSnapshot | null } | { ok: false };

/**
 * Tracks what is on disk and gives, for the collection as it is now, the
 * entries that differ from it.
 */
export class RecordTracker {
  private texts = createRecordTexts();
  private keys = new WeakMap<object, string>();
  private prefix = Math.random().toString(36).slice(2, 8) + '-';
  private next = 0;
  private committed: CommittedState = emptyState();

  private keyOf(item: unknown): string {
    if (typeof item !== 'object' || item === null) return this.prefix + (this.next++).toString(36);
    let key = this.keys.get(item);
    if (key === undefined) {
      key = this.prefix + (this.next++).toString(36);
      this.keys.set(item, key);
    }
    return key;
  }

  /**
   * The collection stored in `entries`, null when none is stored; not ok when
   * an entry cannot be read. The tracker then knows them as committed.
   */
  decode(entries: Entries): DecodeResult {
    if (entries.get(VERSION_KEY) === undefined) return { ok: true, snapshot: null };
    if (entries.get(VERSION_KEY) !== DB_VERSION_TEXT) return { ok: false };
    const state = emptyState();
    const out: Record<string, unknown> = { version: Number(DB_VERSION_TEXT) };
    try {
      const userText = entries.get(USER_KEY);
      if (userText !== undefined) {
        out.user = JSON.parse(userText);
        state.user = userText;
      }
      for (const [list, name] of LISTS) {
        const orderText = entries.get(orderKey(list)) ?? '[]';
        const order: unknown = JSON.parse(orderText);
        if (!Array.isArray(order)) return { ok: false };
        const items: unknown[] = [];
        const texts = new Map<string, string>();
        const byKey = new Map<string, unknown>();
        for (const key of order) {
          if (typeof key !== 'string') return { ok: false };
          let item = byKey.get(key);
          if (item === undefined) {
            const text = entries.get(recordKey(list, key));
            // Another tab may have removed it after writing this order.
            if (text === undefined) continue;
            item = JSON.parse(text);
            byKey.set(key, item);
            texts.set(key, text);
            if (typeof item === 'object' && item !== null) {
              this.keys.set(item, key);
              this.texts.seed(item, text);
            }
          }
          items.push(item);
        }
        state.lists.set(list, { texts, order: orderText });
        out[name] = items;
      }
    } catch {
      return { ok: false };
    }
    this.committed = state;
    return { ok: true, snapshot: out as unknown as StoreSnapshot };
  }

  /**
   * The entries that make the disk hold `collection`. With `replace`, the
   * disk is taken as holding nothing known, so every record is written and
   * every known one removed unless written again.
   */
  changes(collection: Collection, replace = false): ChangeSet {
    const base = replace ? emptyState() : this.committed;
    const puts: [string, string][] = [];
    const deletes: string[] = [];
    const state = emptyState();
    if (replace || this.committed.user === null) puts.push([VERSION_KEY, DB_VERSION_TEXT]);
    const user = JSON.stringify(collection.user);
    if (user !== base.user) puts.push([USER_KEY, user]);
    state.user = user;
    for (const [list, name] of LISTS) {
      const items = collection[name as ListName] as unknown[];
      const before = base.lists.get(list);
      const texts = new Map<string, string>();
      const order: string[] = new Array(items.length);
      for (let i = 0; i < items.length; i++) {
        const item = items[i];
        const key = this.keyOf(item);
        order[i] = key;
        if (texts.has(key)) continue;
        const known = WRITE_ONCE.has(list) ? before?.texts.get(key) : undefined;
        const text = known ?? this.texts.json(item);
        texts.set(key, text);
        if (before?.texts.get(key) !== text) puts.push([recordKey(list, key), text]);
      }
      const orderText = JSON.stringify(order);
      if (before?.order !== orderText) puts.push([orderKey(list), orderText]);
      state.lists.set(list, { texts, order: orderText });
    }
    // Removed records: known on disk (now, whatever `replace` says) but gone.
    for (const [list] of LISTS) {
      const now = state.lists.get(list)!.texts;
      for (const key of this.committed.lists.get(list)?.texts.keys() ?? []) {
        if (!now.has(key)) deletes.push(recordKey(list, key));
      }
    }
    return { puts, deletes, state };
  }

  /** The change set is on disk. */
  committedAs(set: ChangeSet): void {
    this.committed = set.state;
  }

  /** Nothing is known to be on disk any more (for instance, another backend). */
  forget(): void {
    this.committed = emptyState();
  }
}
