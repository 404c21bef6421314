import { describe, expect, it } from 'vitest';
import type { ReviewCard } from '../../lib/store/types';
import { activeFilterCount, DEFAULT_FILTERS, SearchTexts, selectCards, type CardFilters } from './manage';

const NOW = Date.parse('2026-03-01T12:00:00.000Z');

function card(id: string, extra: Partial<ReviewCard> = {}): ReviewCard {
  return { id, noteId: null, projectId: 'root', noteTitle: '', type: 'question', question: 'Q ' + id, answer: 'A ' + id, difficulty: 'medium', lastReview: '', nextReview: '', repetitions: 0, easeFactor: 2.5, intervalDays: 0, nextReviewDate: '2026-03-05T00:00:00.000Z', ...extra };
}

// store order: a, b, c, d, e, f
const cards = [
  card('a', { nextReviewDate: '2026-03-02T00:00:00.000Z' }),
  card('b', { projectId: 'child', type: 'article', question: 'Light and LENSES' }),
  card('c', { archived: true }),
  card('d', { nextReviewDate: '' }),
  card('e', { noteId: 'n', projectId: null, noteTitle: 'Optics notes', nextReviewDate: '2026-03-01T00:00:00.000Z' }),
  card('f', { archived: false, answer: 'Refraction' }),
];
// card e's note is filed under the child project
const projectOf = (c: ReviewCard) => (c.noteId === 'n' ? 'child' : (c.projectId ?? null));

const list = (f: Partial<CardFilters>) => selectCards(cards, { ...DEFAULT_FILTERS, ...f }, projectOf, new SearchTexts(), NOW).map((c) => c.id);

describe('selectCards', () => {
  it.each<[string, Partial<CardFilters>, string[]]>([
    ['newest first by default, archived cards left out', {}, ['f', 'e', 'd', 'b', 'a']],
    ['oldest first keeps store order', { sort: 'old' }, ['a', 'b', 'd', 'e', 'f']],
    ['by review time: missing date first, then earliest', { sort: 'due' }, ['d', 'e', 'a', 'b', 'f']],
    ['only archived cards with the archived flag', { archived: true }, ['c']],
    ['a root project does not take in its child', { projectId: 'root', sort: 'old' }, ['a', 'd', 'f']],
    ['the child lists its own cards and its notes’ cards', { projectId: 'child', sort: 'old' }, ['b', 'e']],
    ['type filter', { types: new Set(['article']) }, ['b']],
    ['due within 24 hours, a card without a date included', { dueToday: true, sort: 'old' }, ['a', 'd', 'e']],
    ['search in question, case-insensitive and trimmed', { search: '  lenses ' }, ['b']],
    ['search in answer and note title', { search: 'REFRACTION' }, ['f']],
    ['search in the note title', { search: 'optics' }, ['e']],
    ['a search spanning two fields finds nothing', { search: 'lenses a b' }, []],
    ['filters combine', { projectId: 'child', types: new Set(['question']), search: 'q e' }, ['e']],
  ])('%s', (_name, f, expected) => {
    expect(list(f)).toEqual(expected);
  });

  it('counts chosen types, the due flag and the archived flag', () => {
    expect(activeFilterCount(DEFAULT_FILTERS)).toBe(0);
    expect(activeFilterCount({ types: new Set(['question', 'article']), dueToday: true, archived: true })).toBe(4);
  });
});
