import { beforeEach, describe, expect, it } from 'vitest';
import { applyLocale } from '../lib/i18n';
import type { Collection, Project, ReviewCard } from '../lib/store/types';
import { searchCollection } from './search';

const projects: Collection['projects'] = [
  { id: 'p1', name: 'Physics', color: '#000000', noteCount: 7, children: [{ id: 'p1a', name: 'Quantum', color: '#000000', noteCount: 0, children: [{ id: 'deep', name: 'Quantum deep', color: '#000000', noteCount: 0 }] }] },
  { id: 'p2', name: 'History', color: '#000000', noteCount: 2, children: [] },
];
const map = new Map<string, Project>();
for (const r of projects) {
  map.set(r.id, r);
  for (const c of r.children) map.set(c.id, c);
}

function card(id: string, extra: Partial<ReviewCard>): ReviewCard {
  return { id, noteId: null, projectId: null, noteTitle: '', type: 'question', question: 'q', answer: 'a', difficulty: 'medium', lastReview: '', nextReview: '', repetitions: 0, easeFactor: 2.5, intervalDays: 0, nextReviewDate: '2026-01-01T00:00:00.000Z', ...extra };
}

const db = {
  projects,
  notes: [
    { id: 'n1', title: 'Wave functions', excerpt: 'Schrödinger', source: 'manual', projectId: 'p1a', tags: [], status: 'archived', createdAt: '', favorite: false, content: '' },
    { id: 'n2', title: 'Rome', excerpt: 'The QUANTUM of empire', source: 'web', projectId: 'missing', tags: [], status: 'archived', createdAt: '', favorite: false, content: '' },
  ],
  reviewCards: [
    card('c1', { noteId: 'n1', noteTitle: 'Wave functions', question: 'What is ψ?', answer: 'amplitude' }),
    card('c2', { projectId: 'p2', question: 'When did it fall?', answer: '476', type: 'article', archived: true }),
    card('c3', { noteId: 'gone', projectId: 'p1', question: 'Orphan', answer: 'x' }),
  ],
};

const run = (q: string) => searchCollection(q, db, map).map((r) => [r.group, r.id, r.description, r.target]);

describe('search palette matching', () => {
  beforeEach(() => applyLocale('en'));

  it.each([
    { q: '   ', out: [] },
    {
      q: 'quantum',
      out: [
        ['notes', 'n2', '', '/knowledge?note=n2'],
        ['projects', 'p1a', 'Subproject · Physics', '/knowledge'],
        // the note card's project is its note's child project
        ['cards', 'c1', 'Q&A card · Quantum', '/knowledge?note=n1'],
      ],
    },
    // a card found through its project name alone, standalone and archived
    { q: 'HISTORY', out: [['projects', 'p2', '2 notes', '/knowledge'], ['cards', 'c2', 'Reading card · Standalone card · History · Archived', '/cards']] },
    // a note card whose note is gone falls back to its own project
    { q: 'orphan', out: [['cards', 'c3', 'Q&A card · Physics', '/knowledge?note=gone']] },
    { q: ' wave ', out: [['notes', 'n1', 'Quantum', '/knowledge?note=n1'], ['cards', 'c1', 'Q&A card · Quantum', '/knowledge?note=n1']] },
    { q: 'zzz', out: [] },
  ])('"$q"', ({ q, out }) => {
    expect(run(q)).toEqual(out);
  });

  it('does not search below the direct children', () => {
    expect(run('deep')).toEqual([]);
  });

  it('describes in the current language', () => {
    applyLocale('zh');
    expect(run('quantum')[1][2]).toBe('子项目 · Physics');
  });
});
