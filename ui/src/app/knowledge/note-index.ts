import type { Note, RootProject } from '../../lib/store/types';
import { createdAtMs } from './notes';

/**
 * The collection's notes put in order once: every note newest first (notes
 * without a readable date last, ties in store order) and each project's own
 * notes in that same order. A selection is then a merge of a few short lists
 * instead of a filter and sort of the whole collection.
 */
export interface NoteIndex {
  readonly sorted: readonly Note[];
  /** Notes per project, its own only (its children's not counted). */
  readonly counts: ReadonlyMap<string, number>;
  readonly byProject: ReadonlyMap<string, Bucket>;
}

interface Bucket {
  readonly notes: Note[];
  /** Each note's place in `sorted`, ascending. */
  readonly ranks: number[];
}

export interface NoteLists {
  all: readonly Note[];
  favorites: readonly Note[];
}

// A note's creation time never changes, so each is parsed once.
const sortKeys = new WeakMap<Note, { createdAt: string; at: number }>();
function sortKey(note: Note): number {
  const known = sortKeys.get(note);
  if (known && known.createdAt === note.createdAt) return known.at;
  const parsed = createdAtMs(note.createdAt);
  const at = Number.isNaN(parsed) ? -Infinity : parsed;
  sortKeys.set(note, { createdAt: note.createdAt, at });
  return at;
}

function buildIndex(notes: readonly Note[]): NoteIndex {
  const order = notes.map((note, i) => ({ note, at: sortKey(note), i }));
  order.sort((a, b) => b.at - a.at || a.i - b.i);
  const sorted = order.map((k) => k.note);
  const byProject = new Map<string, Bucket>();
  sorted.forEach((note, rank) => {
    let bucket = byProject.get(note.projectId);
    if (!bucket) byProject.set(note.projectId, (bucket = { notes: [], ranks: [] }));
    bucket.notes.push(note);
    bucket.ranks.push(rank);
  });
  const counts = new Map<string, number>();
  for (const [id, bucket] of byProject) counts.set(id, bucket.notes.length);
  return { sorted, counts, byProject };
}

// The screen remounts with the collection unchanged (back from another page)
// and re-renders after changes that keep the order (a title, a favourite):
// the last index is kept while the same note objects sit in the same places
// with the same project and creation time, which one pass checks.
let last: { notes: Note[]; projectIds: string[]; createdAts: string[]; index: NoteIndex } | null = null;

function unchanged(notes: readonly Note[]): boolean {
  if (!last || last.notes.length !== notes.length) return false;
  for (let i = 0; i < notes.length; i++) {
    const note = notes[i];
    if (note !== last.notes[i] || note.projectId !== last.projectIds[i] || note.createdAt !== last.createdAts[i]) return false;
  }
  return true;
}

export function noteIndex(notes: readonly Note[]): NoteIndex {
  if (last && unchanged(notes)) return last.index;
  const index = buildIndex(notes);
  last = { notes: [...notes], projectIds: notes.map((n) => n.projectId), createdAts: notes.map((n) => n.createdAt), index };
  return index;
}

/**
 * The ids whose notes a selection lists: a root with its direct children, a
 * child alone, null for every note.
 */
export function scopeIds(projects: readonly RootProject[], selected: string | null): readonly string[] | null {
  if (!selected) return null;
  const root = projects.find((p) => p.id === selected);
  if (root) return [root.id, ...(root.children ?? []).map((c) => c.id)];
  return [selected];
}

/**
 * The notes of buckets in index order: their ranks gathered and sorted as
 * numbers, which the engine does natively, rather than merged note by note.
 */
function merge(index: NoteIndex, buckets: readonly Bucket[]): Note[] {
  if (buckets.length === 1) return buckets[0].notes.slice();
  let total = 0;
  for (const b of buckets) total += b.ranks.length;
  const ranks = new Int32Array(total);
  let at = 0;
  for (const b of buckets) {
    ranks.set(b.ranks, at);
    at += b.ranks.length;
  }
  ranks.sort();
  const out = new Array<Note>(total);
  for (let i = 0; i < total; i++) out[i] = index.sorted[ranks[i]];
  return out;
}

/** The notes of a selection from an index, newest first; notes without a readable date last. */
export function selectNotes(index: NoteIndex, projects: readonly RootProject[], selected: string | null): NoteLists {
  const ids = scopeIds(projects, selected);
  const all = ids ? merge(index, ids.flatMap((id) => index.byProject.get(id) ?? [])) : index.sorted;
  return { all, favorites: all.filter((n) => n.favorite) };
}

/** The notes of a selection, newest first; notes without a readable date last. */
export function listNotes(notes: readonly Note[], projects: readonly RootProject[], selected: string | null): NoteLists {
  return selectNotes(noteIndex(notes), projects, selected);
}
