import { describe, expect, it } from 'vitest';
import type { Note, RootProject } from '../../lib/store/types';
import { listNotes, noteIndex } from './note-index';

const projects: RootProject[] = [
  { id: 'r', name: 'Root', color: '#000000', noteCount: 0, children: [{ id: 'c', name: 'Child', color: '#000000', noteCount: 0, children: [{ id: 'g', name: 'Deep', color: '#000000', noteCount: 0 }] }, { id: 'd', name: 'Second', color: '#000000', noteCount: 0 }] },
  { id: 'o', name: 'Other', color: '#000000', noteCount: 0, children: [] },
];
const note = (id: string, projectId: string, createdAt: string, favorite = false): Note => ({
  id, title: id, excerpt: '', source: 'manual', projectId, tags: [], status: 'archived', createdAt, favorite, content: '',
});
const ids = (list: readonly Note[]) => list.map((n) => n.id);

describe('listNotes', () => {
  const notes = [
    note('old', 'r', '2026-01-01'),
    note('bad', 'r', 'n/a'),
    note('child', 'c', '2026-03-01 10:00', true),
    note('grand', 'g', '2026-03-05'),
    note('other', 'o', '2026-03-10T00:00:00.000Z', true),
    note('tie', 'r', '2026-01-01'),
    // the root's lists interleave in time with its children's
    note('d2', 'd', '2026-02-02', true),
    note('r2', 'r', '2026-02-03'),
    note('c2', 'c', '2026-02-01'),
    note('d1', 'd', '2026-02-04'),
  ];

  it.each([
    [null, ['other', 'grand', 'child', 'd1', 'r2', 'd2', 'c2', 'old', 'tie', 'bad'], ['other', 'child', 'd2']],
    ['r', ['child', 'd1', 'r2', 'd2', 'c2', 'old', 'tie', 'bad'], ['child', 'd2']],
    ['c', ['child', 'c2'], ['child']],
    ['d', ['d1', 'd2'], ['d2']],
    ['g', ['grand'], []],
    ['gone', [], []],
  ])('selection %s', (selected, all, favorites) => {
    const lists = listNotes(notes, projects, selected);
    expect(ids(lists.all)).toEqual(all);
    expect(ids(lists.favorites)).toEqual(favorites);
  });

  it('counts each project its own notes only', () => {
    expect(Object.fromEntries(noteIndex(notes).counts)).toEqual({ r: 4, c: 2, d: 2, g: 1, o: 1 });
  });
});

describe('the kept index follows the collection', () => {
  const fresh = () => [note('a', 'r', '2026-01-03'), note('b', 'o', '2026-01-02', true), note('c', 'r', '2026-01-01')];

  it.each<[string, (notes: Note[]) => void, string[], string[]]>([
    ['nothing changed', () => {}, ['a', 'c'], ['b']],
    ['a note moved to another project in place', (notes) => (notes[1].projectId = 'r'), ['a', 'b', 'c'], []],
    ['a note replaced by an edited copy', (notes) => (notes[0] = { ...notes[0], projectId: 'o' }), ['c'], ['a', 'b']],
    ['a new note put first', (notes) => notes.unshift(note('n', 'r', '2026-01-04')), ['n', 'a', 'c'], ['b']],
    ['a note taken out', (notes) => notes.splice(0, 1), ['c'], ['b']],
    ['a note put back where another was', (notes) => notes.splice(2, 1, note('z', 'r', '2025-12-31')), ['a', 'z'], ['b']],
    ['a creation time read again', (notes) => (notes[2].createdAt = '2026-02-01'), ['c', 'a'], ['b']],
  ])('%s', (_, change, inRoot, inOther) => {
    const notes = fresh();
    // the first listing builds the index the change must not leak through
    listNotes(notes, projects, 'r');
    change(notes);
    expect(ids(listNotes(notes, projects, 'r').all)).toEqual(inRoot);
    expect(ids(listNotes(notes, projects, 'o').all)).toEqual(inOther);
  });

  it('a favourite marked after indexing shows at once', () => {
    const notes = fresh();
    expect(ids(listNotes(notes, projects, 'r').favorites)).toEqual([]);
    notes[2].favorite = true;
    expect(ids(listNotes(notes, projects, 'r').favorites)).toEqual(['c']);
  });
});
