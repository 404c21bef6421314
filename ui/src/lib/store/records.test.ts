import { describe, expect, it } from 'vitest';
import type { Entries } from './backend';
import { RecordTracker, type ChangeSet } from './records';
import type { Collection } from './types';

// Chunks of three records, so that a few records show which chunks a change touches.
const LIMITS = { records: 3, chars: 1 << 20 };

type Rec = { id: string; v: number };
const rec = (id: string): Rec => ({ id, v: 0 });

function collection(notes: Rec[]): Collection {
  return {
    user: { name: 'A', email: '', avatar: 'A' },
    projects: [],
    notes: notes as never,
    inboxItems: [],
    reviewCards: [],
    reviewLog: [],
  };
}

function apply(disk: Entries, set: ChangeSet): void {
  for (const key of set.deletes) disk.delete(key);
  for (const [key, value] of set.puts) disk.set(key, value);
}

/** A tracker that has stored `ids` as notes (by default ten: chunks a-c, d-f, g-i, j), and the disk it wrote. */
function stored(ids = 'abcdefghij'.split('')) {
  const notes = ids.map(rec);
  const c = collection(notes);
  const tracker = new RecordTracker(LIMITS);
  const disk: Entries = new Map();
  const first = tracker.changes(c, true);
  apply(disk, first);
  tracker.committedAs(first);
  return { notes, c, tracker, disk };
}

const noteChunks = (disk: Entries) => [...disk.keys()].filter((k) => k.startsWith('k/n/'));

describe('the chunks a save writes', () => {
  it.each<[string, (notes: Rec[], mark: (r: Rec) => void) => void, number, boolean]>([
    // name, edit, chunks written, whether the order of chunks changes (a chunk made
    // again keeps its id, so the order changes only when the number of chunks does)
    ['nothing changed', () => {}, 0, false],
    ['a record changed and named', (n, mark) => { n[4]!.v = 1; mark(n[4]!); }, 1, false],
    ['two records of one chunk named', (n, mark) => { n[3]!.v = 1; n[5]!.v = 1; mark(n[3]!); mark(n[5]!); }, 1, false],
    ['a record named but unchanged', (n, mark) => mark(n[0]!), 0, false],
    ['a record appended', (n) => n.push(rec('k')), 1, false],
    // joins the first chunk, which then holds four: split in two
    ['a record put first', (n) => n.unshift(rec('z')), 2, true],
    ['a record removed in the middle', (n) => n.splice(4, 1), 1, false],
    // every chunk from its old place to its new one is made again
    ['a record moved from the end to the front', (n) => n.unshift(n.pop()!), 4, false],
    ['the list emptied', (n) => n.splice(0), 0, true],
  ])('%s', (_name, change, written, reordered) => {
    const { notes, c, tracker, disk } = stored();
    change(notes, (r) => tracker.mark(r));
    const set = tracker.changes(c);
    expect(set.puts.filter(([k]) => k.startsWith('k/n/'))).toHaveLength(written);
    expect(set.puts.some(([k]) => k === 'o/n')).toBe(reordered);
    apply(disk, set);
    tracker.committedAs(set);
    // what is on disk reads back as the list in memory, and no chunk is left behind
    expect(new RecordTracker().decode(disk)).toEqual({ ok: true, snapshot: expect.objectContaining({ notes }) });
    const order = JSON.parse(disk.get('o/n')!) as string[];
    expect(noteChunks(disk).sort()).toEqual(order.map((id) => `k/n/${id}`).sort());
  });

  // Named records are looked up where they are now: one by one when few, in one pass when many.
  it.each<[string, number[], string[]]>([
    // name, records changed and named (places after a record was put first, so each is one
    // further on than on disk), first record of each chunk written
    ['one record', [33], ['z', 'r02', 'r30']],
    ['two records of one chunk', [31, 33], ['z', 'r02', 'r30']],
    ['twenty records over seven chunks', Array.from({ length: 20 }, (_, i) => 41 + i), ['z', 'r02', 'r39', 'r42', 'r45', 'r48', 'r51', 'r54', 'r57']],
  ])('%s named after the list moved', (_name, places, firsts) => {
    const { notes, c, tracker, disk } = stored(Array.from({ length: 60 }, (_, i) => 'r' + String(i).padStart(2, '0')));
    notes.unshift(rec('z'));
    for (const at of places) {
      notes[at]!.v = 1;
      tracker.mark(notes[at]!);
    }
    const set = tracker.changes(c);
    const written = set.puts.filter(([k]) => k.startsWith('k/n/')).map(([, text]) => (JSON.parse(text) as Rec[])[0]!.id);
    expect(written.sort()).toEqual([...firsts].sort());
    apply(disk, set);
    expect(new RecordTracker().decode(disk)).toEqual({ ok: true, snapshot: expect.objectContaining({ notes }) });
  });

  it('a change made in place and not named is found by comparing every chunk', () => {
    const { notes, c, tracker } = stored();
    notes[8]!.v = 7;
    expect(tracker.changes(c).puts).toEqual([]);
    tracker.markAll();
    const set = tracker.changes(c);
    expect(set.puts.map(([, text]) => JSON.parse(text))).toEqual([notes.slice(6, 9)]);
  });

  it('a refused change set is compared again whole, so nothing named before it is lost', () => {
    const { notes, c, tracker } = stored();
    notes[1]!.v = 3;
    tracker.mark(notes[1]!);
    tracker.changes(c);
    tracker.taken();
    tracker.refused();
    const again = tracker.changes(c);
    expect(again.puts.map(([, text]) => JSON.parse(text))).toEqual([notes.slice(0, 3)]);
  });

  it('a refused change set over chunks read back as records writes again only what it was named', () => {
    const { disk } = stored();
    const values = new Map([...disk].map(([k, v]) => [k, k.startsWith('k/') ? (JSON.parse(v) as unknown[]) : v]));
    const tracker = new RecordTracker(LIMITS);
    const loaded = tracker.decode(values);
    if (!loaded.ok || !loaded.snapshot) throw new Error('the stored notes were not read');
    const notes = loaded.snapshot.notes as unknown as Rec[];
    const c = collection(notes);
    notes[4]!.v = 5;
    tracker.mark(notes[4]!);
    tracker.changes(c);
    tracker.taken();
    tracker.refused();
    const again = tracker.changes(c);
    expect(again.puts.map(([, text]) => JSON.parse(text))).toEqual([notes.slice(3, 6)]);
  });

  it('a chunk grown past twice its size by an edit is split again', () => {
    const notes = 'abc'.split('').map(rec);
    const c = collection(notes);
    const tracker = new RecordTracker({ records: 10, chars: 100 });
    tracker.committedAs(tracker.changes(c, true));
    (notes[1] as Rec & { body?: string }).body = 'x'.repeat(300);
    tracker.mark(notes[1]!);
    const set = tracker.changes(c);
    const chunks = set.puts.filter(([k]) => k.startsWith('k/n/')).map(([, text]) => (JSON.parse(text) as Rec[]).map((r) => r.id));
    expect(chunks).toEqual([['a'], ['b'], ['c']]);
    expect(set.puts.some(([k]) => k === 'o/n')).toBe(true);
  });

  it('the same record object twice in a list reads back twice', () => {
    const a = rec('a');
    const c = collection([a, rec('b'), a]);
    const disk: Entries = new Map();
    apply(disk, new RecordTracker(LIMITS).changes(c, true));
    const back = new RecordTracker().decode(disk);
    expect(back.ok && back.snapshot!.notes.map((n) => n.id)).toEqual(['a', 'b', 'a']);
  });
});

describe('the layout of one entry per record', () => {
  const v1 = (notes: Rec[], order: string[]): Entries =>
    new Map<string, string>([
      ['v', '1'],
      ['u', JSON.stringify({ name: 'Old', email: '', avatar: 'O' })],
      ['o/n', JSON.stringify(order)],
      ...notes.map((n, i): [string, string] => [`r/n/k${i}`, JSON.stringify(n)]),
    ]);

  it('is read, then written whole in chunks with every old entry removed, in one change set', () => {
    const notes = 'abcd'.split('').map(rec);
    // an order may name a record removed by another tab since: it is skipped
    const disk = v1(notes, ['k0', 'k1', 'k2', 'k3', 'k-gone']);
    const tracker = new RecordTracker(LIMITS);
    const decoded = tracker.decode(disk);
    expect(decoded).toEqual({ ok: true, snapshot: expect.objectContaining({ user: { name: 'Old', email: '', avatar: 'O' }, notes, reviewLog: [] }) });
    expect(tracker.rewriting).toBe(true);
    const snap = decoded.ok ? decoded.snapshot! : null;
    const set = tracker.changes({ ...collection(snap!.notes as never), user: snap!.user! });
    apply(disk, set);
    tracker.committedAs(set);
    expect(tracker.rewriting).toBe(false);
    expect([...disk.keys()].filter((k) => k.startsWith('r/'))).toEqual([]);
    expect(disk.get('v')).toBe('2');
    expect(new RecordTracker().decode(disk)).toEqual(decoded);
  });

  it.each([
    ['an order that is not a list', (e: Entries) => e.set('o/n', '{}')],
    ['a record that is not JSON', (e: Entries) => e.set('r/n/k0', '{')],
  ])('with %s is unreadable', (_name, spoil) => {
    const disk = v1([rec('a')], ['k0']);
    spoil(disk);
    expect(new RecordTracker().decode(disk)).toEqual({ ok: false });
  });
});
