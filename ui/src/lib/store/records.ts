import { DB_VERSION_TEXT, type Entries, type EntryValue } from './backend';
import { decodeV1, V1_VERSION_TEXT } from './records-v1';
import type { Collection, StoreSnapshot } from './types';

// The collection on disk is a set of entries (key → text):
//   "v"               the layout version; present once a collection is stored
//   "u"               the user profile as JSON
//   "o/<list>"        the chunk ids of a list in order, as a JSON array
//   "k/<list>/<id>"   one chunk: a run of the list's records, as a JSON array
//                     (or the array itself, in a database that keeps values)
// A load reads a few hundred chunks instead of one entry per record, and a
// save rewrites only the chunks holding changed records. A chunk's records
// are the objects it was made from, so a record moved out of its chunk, added
// or removed shows as a change of the list's sequence; a record changed in
// place is named by the caller (mark) or found by comparing every chunk's
// text (markAll). Chunk ids start with a prefix random per document, so two
// tabs adding chunks at once never take the same id.

export const LISTS = [
  ['p', 'projects'],
  ['n', 'notes'],
  ['i', 'inboxItems'],
  ['c', 'reviewCards'],
  // absent from collections stored before the log existed: read as an empty list
  ['l', 'reviewLog'],
] as const;

type ListName = (typeof LISTS)[number][1];

// Lists always compared whole: projects are few and changed inside their tree.
const ALWAYS_COMPARED = new Set<string>(['p']);
// Lists whose records are written once and never changed in place (the review
// log): their chunks change only with their sequence.
const WRITE_ONCE = new Set<string>(['l']);

export const VERSION_KEY = 'v';
export const USER_KEY = 'u';
export const orderKey = (list: string) => `o/${list}`;
export const chunkKey = (list: string, id: string) => `k/${list}/${id}`;
export const isChunkKey = (key: string) => key.startsWith('k/');
/** The list a chunk key belongs to. */
export const chunkList = (key: string) => key.slice(2, key.indexOf('/', 2));
export const CARDS_LIST = 'c';

export interface ChunkLimits {
  /** Records per chunk at most. */
  records: number;
  /** Characters per chunk that a further record may not pass (a single larger record has its own chunk). */
  chars: number;
}

// Fewer, larger values read faster, but a change rewrites its whole chunk:
// the lists a rating changes (cards, the log) have small chunks, so that a
// rating costs little even on its first save after a load.
const SMALL: ChunkLimits = { records: 256, chars: 64 * 1024 };
const LARGE: ChunkLimits = { records: 1024, chars: 256 * 1024 };
const CHUNK_LIMITS: Record<string, ChunkLimits> = { p: SMALL, n: LARGE, i: LARGE, c: SMALL, l: SMALL };
/** Marked records up to this many are each looked up by their place in the list; more, by one pass over it. */
const FEW_MARKED = 16;

interface Chunk {
  readonly id: string;
  readonly items: readonly unknown[];
  /** As on disk; null when the disk gave the records themselves (then compared as changed). */
  readonly text: string | null;
}

interface ListState {
  chunks: Chunk[];
  /** Index of each chunk's first record in the list. */
  starts: number[];
  length: number;
  order: string;
}

interface CommittedState {
  version: string | null;
  user: string | null;
  lists: Map<string, ListState>;
}

export interface ChangeSet {
  puts: [string, string][];
  deletes: string[];
  /** What is on disk once this set is committed. */
  readonly state: CommittedState;
}

function emptyState(): CommittedState {
  return { version: null, user: null, lists: new Map() };
}

/** `before`: the list's state this one follows, whose order text is kept when the ids are the same. */
function listState(chunks: Chunk[], order?: string, before?: ListState): ListState {
  const starts = new Array<number>(chunks.length);
  let length = 0;
  for (let i = 0; i < chunks.length; i++) {
    starts[i] = length;
    length += chunks[i]!.items.length;
  }
  if (order === undefined && before !== undefined && before.chunks.length === chunks.length && before.chunks.every((c, i) => c.id === chunks[i]!.id)) {
    order = before.order;
  }
  return { chunks, starts, length, order: order ?? JSON.stringify(chunks.map((c) => c.id)) };
}

/** The chunk holding record `index` (which must be inside the list). */
function chunkAt(starts: readonly number[], index: number): number {
  let lo = 0;
  let hi = starts.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid]! <= index) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

export type DecodeResult = { ok: true; snapshot: StoreSnapshot | null } | { ok: false };

/**
 * Tracks what is on disk and gives, for the collection as it is now, the
 * entries that differ from it.
 */
export class RecordTracker {
  private prefix = Math.random().toString(36).slice(2, 8) + '-';
  private next = 0;
  private committed: CommittedState = emptyState();
  private dirty = new Set<object>();
  private all = false;
  /** What the change set being committed was asked to look at, given back if it is refused. */
  private taking: Set<object> | 'all' | null = null;
  /** Keys of an older layout, removed by the next write of the whole collection. */
  private legacy: string[] = [];
  private rewrite = false;

  /** `limits`: for every list alike, instead of each list's own. */
  constructor(private limits?: ChunkLimits) {}

  private limitsOf(list: string): ChunkLimits {
    return this.limits ?? CHUNK_LIMITS[list] ?? SMALL;
  }

  /** True while the disk holds an older layout, until a change set rewrites it. */
  get rewriting(): boolean {
    return this.rewrite;
  }

  /** `record` was changed in place; the next change set writes its chunk. */
  mark(record: object): void {
    if (!this.all) this.dirty.add(record);
  }

  /** Anything may have changed in place; the next change set compares every chunk. */
  markAll(): void {
    this.all = true;
    this.dirty.clear();
  }

  /**
   * The collection stored in `entries`, null when none is stored; not ok when
   * an entry cannot be read. The tracker then knows them as committed; a
   * collection in the older layout is rewritten whole by the next change set.
   * `parsed` holds chunks already parsed while they were read, by key.
   */
  decode(entries: Entries<EntryValue>, parsed?: ReadonlyMap<string, unknown>): DecodeResult {
    const version = entries.get(VERSION_KEY);
    if (typeof version !== 'string' && version !== undefined) return { ok: false };
    if (version === undefined) return { ok: true, snapshot: null };
    if (version === V1_VERSION_TEXT) return this.decodeV1(entries);
    if (version !== DB_VERSION_TEXT) return { ok: false };
    const state = emptyState();
    state.version = version;
    const out: Record<string, unknown> = { version: 1 };
    try {
      const userText = entries.get(USER_KEY);
      if (userText !== undefined) {
        if (typeof userText !== 'string') return { ok: false };
        out.user = JSON.parse(userText);
        state.user = userText;
      }
      for (const [list, name] of LISTS) {
        const orderText = entries.get(orderKey(list)) ?? '[]';
        if (typeof orderText !== 'string') return { ok: false };
        const ids: unknown = JSON.parse(orderText);
        if (!Array.isArray(ids)) return { ok: false };
        const chunks: Chunk[] = [];
        const parts: unknown[][] = [];
        for (const id of ids) {
          if (typeof id !== 'string') return { ok: false };
          // ids this document would make next are taken already (a prefix that came up again)
          if (id.startsWith(this.prefix)) this.next = Math.max(this.next, parseInt(id.slice(this.prefix.length), 36) + 1 || 0);
          const value = entries.get(chunkKey(list, id));
          if (value === undefined) return { ok: false };
          const stored = typeof value === 'string';
          const items: unknown = stored ? (parsed?.get(chunkKey(list, id)) ?? JSON.parse(value)) : value;
          if (!Array.isArray(items)) return { ok: false };
          // a chunk read back as records has no text: compared, it is written again; lists
          // compared on every save are small, so theirs is made now
          const text = stored ? value : ALWAYS_COMPARED.has(list) ? JSON.stringify(items) : null;
          chunks.push({ id, items, text });
          parts.push(items);
        }
        // a list of its own: the screens change it in place, the chunks must keep what is on disk
        const items = ([] as unknown[]).concat(...parts);
        state.lists.set(list, listState(chunks, orderText));
        out[name] = items;
      }
    } catch {
      return { ok: false };
    }
    this.committed = state;
    return { ok: true, snapshot: out as unknown as StoreSnapshot };
  }

  private decodeV1(entries: Entries<EntryValue>): DecodeResult {
    const old = decodeV1(entries, LISTS.map(([list]) => list));
    if (old === null) return { ok: false };
    const out: Record<string, unknown> = { version: 1 };
    try {
      const userText = entries.get(USER_KEY);
      if (typeof userText === 'string') out.user = JSON.parse(userText);
      else if (userText !== undefined) return { ok: false };
    } catch {
      return { ok: false };
    }
    for (const [list, name] of LISTS) out[name] = old.lists.get(list) ?? [];
    this.committed = emptyState();
    this.legacy = old.keys;
    this.rewrite = true;
    return { ok: true, snapshot: out as unknown as StoreSnapshot };
  }

  /**
   * The entries that make the disk hold `collection`. With `replace`, the
   * disk is taken as holding nothing known, so every record is written and
   * every known entry removed unless written again.
   */
  changes(collection: Collection, replace = false): ChangeSet {
    const whole = replace || this.rewrite;
    const base = whole ? emptyState() : this.committed;
    const puts: [string, string][] = [];
    const deletes: string[] = [...this.legacy];
    const state = emptyState();
    state.version = DB_VERSION_TEXT;
    if (base.version !== DB_VERSION_TEXT) puts.push([VERSION_KEY, DB_VERSION_TEXT]);
    const user = JSON.stringify(collection.user);
    if (user !== base.user) puts.push([USER_KEY, user]);
    state.user = user;
    for (const [list, name] of LISTS) {
      const items = collection[name as ListName] as unknown[];
      const before = base.lists.get(list);
      const next = before ? this.follow(list, before, items, puts) : listState(this.split(list, items, 0, items.length, puts));
      if (before?.order !== next.order) puts.push([orderKey(list), next.order]);
      state.lists.set(list, next);
    }
    // Chunks known on disk (now, whatever `replace` says) that are gone.
    for (const [list] of LISTS) {
      const known = this.committed.lists.get(list);
      const next = state.lists.get(list)!;
      if (known === undefined || known === next) continue;
      const now = new Set(next.chunks.map((c) => c.id));
      for (const c of known.chunks) if (!now.has(c.id)) deletes.push(chunkKey(list, c.id));
    }
    return { puts, deletes, state };
  }

  /**
   * Whether every chunk of the collection last decoded passes `test`; false
   * while an older layout is read, whose records came from no chunk.
   */
  everyChunk(test: (items: readonly unknown[]) => boolean): boolean {
    if (this.rewrite) return false;
    for (const state of this.committed.lists.values()) for (const c of state.chunks) if (!test(c.items)) return false;
    return true;
  }

  /** The change set is on disk. */
  committedAs(set: ChangeSet): void {
    this.committed = set.state;
    this.taking = null;
    this.legacy = [];
    this.rewrite = false;
  }

  /**
   * The change set was refused: what it would have written is looked at
   * again next time. Only the records it was named, when it was named any:
   * a chunk read back as records has no text to compare, so looking at
   * every chunk rewrites the whole collection.
   */
  refused(): void {
    const taking = this.taking;
    this.taking = null;
    if (taking === null || taking === 'all') this.markAll();
    else for (const record of taking) this.mark(record);
  }

  /** Nothing is known to be on disk any more (for instance, another backend). */
  forget(): void {
    this.committed = emptyState();
  }

  /** The list `items` after `before`: changed runs of records rechunked, changed chunks rewritten. */
  private follow(list: string, before: ListState, items: unknown[], puts: [string, string][]): ListState {
    let chunks = before.chunks;
    const fresh = new Set<Chunk>();
    const n0 = before.length;
    const n = items.length;
    // The records before and after the changed run keep their chunks.
    let first = 0;
    if (WRITE_ONCE.has(list)) {
      // Its records never change in place, and it only grows or shrinks at
      // the end or is replaced whole: a chunk whose ends are still in their
      // places is unchanged, without a look at every record between.
      while (first < chunks.length) {
        const c = chunks[first]!.items;
        const at = before.starts[first]!;
        if (at + c.length > n || c[0] !== items[at] || c[c.length - 1] !== items[at + c.length - 1]) break;
        first++;
      }
    }
    let p = first < chunks.length ? before.starts[first]! : n0;
    // Every flush walks every record here, mostly in code not yet compiled
    // (the first save after a load): the loop is kept to the fewest steps.
    for (let ci = first; ci < chunks.length; ci++) {
      const c = chunks[ci]!.items;
      const m = Math.min(c.length, n - p);
      let k = 0;
      while (k < m && c[k] === items[p + k]) k++;
      p += k;
      if (k < c.length) break;
    }
    if (p < n0 || p < n) {
      let s = 0;
      for (let ci = chunks.length - 1; ci >= 0 && s < n0 - p && s < n - p; ci--) {
        const c = chunks[ci]!.items;
        let k = c.length - 1;
        while (k >= 0 && s < n0 - p && s < n - p && c[k] === items[n - 1 - s]) {
          k--;
          s++;
        }
        if (k >= 0) break;
      }
      if (chunks.length === 0) {
        chunks = this.split(list, items, 0, n, puts);
        for (const c of chunks) fresh.add(c);
      } else {
        // Records inserted between two chunks join the one before (or the first).
        const a = p;
        const b = n0 - s;
        const from = a < b ? chunkAt(before.starts, a) : chunkAt(before.starts, Math.max(0, Math.min(a, n0) - 1));
        const to = a < b ? chunkAt(before.starts, b - 1) : from;
        const made = this.split(
          list,
          items,
          before.starts[from]!,
          n - (n0 - (before.starts[to]! + chunks[to]!.items.length)),
          puts,
          chunks.slice(from, to + 1).map((c) => c.id),
        );
        for (const c of made) fresh.add(c);
        chunks = [...chunks.slice(0, from), ...made, ...chunks.slice(to + 1)];
      }
    }
    // Records changed in place: their chunks (or every chunk) are written again when their text differs.
    if (!WRITE_ONCE.has(list) && (this.all || this.dirty.size > 0 || ALWAYS_COMPARED.has(list))) {
      let wanted: Set<string> | null = null;
      if (!this.all && !ALWAYS_COMPARED.has(list)) wanted = this.holding(chunks, items);
      if (wanted === null || wanted.size > 0) {
        const out: Chunk[] = [];
        for (const c of chunks) {
          if (fresh.has(c) || (wanted !== null && !wanted.has(c.id))) {
            out.push(c);
            continue;
          }
          const text = JSON.stringify(c.items);
          if (text === c.text) out.push(c);
          else if (text.length > 2 * this.limitsOf(list).chars && c.items.length > 1) out.push(...this.split(list, c.items, 0, c.items.length, puts, [c.id]));
          else {
            const changed = { id: c.id, items: c.items, text };
            puts.push([chunkKey(list, c.id), text]);
            out.push(changed);
          }
        }
        chunks = out;
      }
    }
    return chunks === before.chunks ? before : listState(chunks, undefined, before);
  }

  /**
   * New chunks for items[from, to), written to `puts`. They take the ids in
   * `reuse` first (of the chunks they replace, overwritten in the same
   * commit), so that the list's order often stays as it was.
   */
  private split(list: string, items: readonly unknown[], from: number, to: number, puts: [string, string][], reuse: string[] = []): Chunk[] {
    const out: Chunk[] = [];
    const limits = this.limitsOf(list);
    let run: unknown[] = [];
    let texts: string[] = [];
    let size = 0;
    const close = () => {
      const chunk = { id: reuse.shift() ?? this.prefix + (this.next++).toString(36), items: run, text: '[' + texts.join(',') + ']' };
      puts.push([chunkKey(list, chunk.id), chunk.text]);
      out.push(chunk);
      run = [];
      texts = [];
      size = 0;
    };
    for (let i = from; i < to; i++) {
      const item = items[i];
      const text = JSON.stringify(item) ?? 'null';
      if (run.length > 0 && (run.length >= limits.records || size + text.length > limits.chars)) close();
      run.push(item);
      texts.push(text);
      size += text.length + 1;
    }
    if (run.length > 0) close();
    return out;
  }

  /**
   * Ids of the chunks holding the marked records; `chunks` hold `items` in
   * order. Found by position instead of a record → chunk map, which a load
   * would have to fill for every record.
   */
  private holding(chunks: readonly Chunk[], items: readonly unknown[]): Set<string> {
    const out = new Set<string>();
    if (this.dirty.size === 0 || chunks.length === 0) return out;
    if (this.dirty.size > FEW_MARKED) {
      // many records: one pass over the list
      for (const c of chunks) {
        for (const item of c.items) {
          if (this.dirty.has(item as object)) {
            out.add(c.id);
            break;
          }
        }
      }
      return out;
    }
    let starts: number[] | null = null;
    for (const record of this.dirty) {
      const at = items.indexOf(record);
      if (at < 0) continue;
      if (starts === null) {
        starts = new Array<number>(chunks.length);
        for (let i = 0, n = 0; i < chunks.length; n += chunks[i]!.items.length, i++) starts[i] = n;
      }
      out.add(chunks[chunkAt(starts, at)]!.id);
    }
    return out;
  }

  /** The named changes are in the change set just made. */
  taken(): void {
    this.taking = this.all ? 'all' : this.dirty;
    this.dirty = new Set();
    this.all = false;
  }
}
