import { describe, expect, it } from 'vitest';
import type { ReviewCard } from '../../lib/store/types';
import { activeFilterCount, CardIndex, DEFAULT_FILTERS, selectCards, type CardFilters, type CardList } from './manage';

const NOW = Date.parse('2026-03-01T12:00:00.000Z');

function card(id: string, extra: Partial<ReviewCard> = {}): ReviewCard {
  return { id, noteId: null, projectId: 'root', noteTitle: '', type: 'question', question: 'Q ' + id, answer: 'A ' + id, difficulty: 'medium', lastReview: '', nextReview: '', repetitions: 0, easeFactor: 2.5, intervalDays: 0, nextReviewDate: '2026-03-05T00:00:00.000Z', ...extra };
}

// store order: a, b, c, d, e, f, g; every card but e (note n) groups under its project
const cards = [
  card('a', { nextReviewDate: '2026-03-02T00:00:00.000Z' }),
  card('b', { projectId: 'child', type: 'article', question: 'Light and LENSES' }),
  card('c', { archived: true }),
  card('d', { nextReviewDate: '' }),
  card('e', { noteId: 'n', projectId: null, noteTitle: 'Optics notes', nextReviewDate: '2026-03-01T00:00:00.000Z' }),
  card('f', { archived: false, answer: 'Refraction' }),
  card('g', { archived: true, nextReviewDate: 'soon' }),
];
// card e's note is filed under the child project
const projectOf = (c: ReviewCard) => (c.noteId === 'n' ? 'child' : (c.projectId ?? null));

const index = () => new CardIndex(cards, projectOf, () => new Map());
// each listed group as "key: card ids"
const shown = (list: CardList) => Array.from({ length: list.groupCount }, (_, p) => `${list.group(p).key}: ${list.group(p).cards.map((c) => c.id).join(' ')}`);
const list = (f: Partial<CardFilters>, from = index()) => shown(selectCards(from, { ...DEFAULT_FILTERS, ...f }, NOW));

describe('selectCards', () => {
  it.each<[string, Partial<CardFilters>, string[]]>([
    ['newest first by default, archived cards left out', {}, ['indep:root: f d a', 'n: e', 'indep:child: b']],
    ['oldest first keeps store order', { sort: 'old' }, ['indep:root: a d f', 'indep:child: b', 'n: e']],
    ['by review time: missing date first, then earliest; groups in the order they first occur', { sort: 'due' }, ['indep:root: d a f', 'n: e', 'indep:child: b']],
    ['only archived cards with the archived flag', { archived: true }, ['indep:root: g c']],
    ['an unreadable due time is never due', { archived: true, dueToday: true }, []],
    ['a root project does not take in its child', { projectId: 'root', sort: 'old' }, ['indep:root: a d f']],
    ['the child lists its own cards and its notes’ cards', { projectId: 'child', sort: 'old' }, ['indep:child: b', 'n: e']],
    ['type filter', { types: new Set(['article']) }, ['indep:child: b']],
    ['a type no card has adds nothing to the chosen ones', { types: new Set(['cloze', 'article']) }, ['indep:child: b']],
    ['only a type no card has', { types: new Set(['cloze']) }, []],
    ['a project no card has', { projectId: 'elsewhere' }, []],
    ['due within 24 hours, a card without a date included', { dueToday: true, sort: 'old' }, ['indep:root: a d', 'n: e']],
    ['search in question, case-insensitive and trimmed', { search: '  lenses ' }, ['indep:child: b']],
    ['search in answer and note title', { search: 'REFRACTION' }, ['indep:root: f']],
    ['search in the note title', { search: 'optics' }, ['n: e']],
    ['a search spanning two fields finds nothing', { search: 'lenses a b' }, []],
    ['filters combine', { projectId: 'child', types: new Set(['question']), search: 'q e' }, ['n: e']],
  ])('%s', (_name, f, expected) => {
    expect(list(f)).toEqual(expected);
  });

  it('never lists a card without a project under a chosen one', () => {
    const loose = new CardIndex([card('x', { projectId: null }), card('y')], (c) => c.projectId ?? null, () => new Map());
    expect(shown(selectCards(loose, { ...DEFAULT_FILTERS, projectId: 'elsewhere' }, NOW))).toEqual([]);
    expect(shown(selectCards(loose, { ...DEFAULT_FILTERS, projectId: 'root' }, NOW))).toEqual(['indep:root: y']);
  });

  it('gives the same lists once the index has been prepared while idle', () => {
    const warmed = index();
    for (let i = 0; i < 10 && warmed.warm(50); i++);
    expect(warmed.warm(50)).toBe(false);
    for (const f of [{ search: 'refraction' }, { sort: 'due' as const }, { dueToday: true }]) expect(list(f, warmed)).toEqual(list(f));
  });

  it('counts chosen types, the due flag and the archived flag', () => {
    expect(activeFilterCount(DEFAULT_FILTERS)).toBe(0);
    expect(activeFilterCount({ types: new Set(['question', 'article']), dueToday: true, archived: true })).toBe(4);
  });
});
