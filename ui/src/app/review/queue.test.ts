import { describe, expect, it, vi } from 'vitest';
import { applySnapshot, DB } from '../../lib/store/db';
import { getCardRootProjectId } from '../../lib/store/operations';
import type { ReviewCard, RootProject } from '../../lib/store/types';
import { ALL, buildReviewLists, etaMinutes, indexAfterArchive, indexAfterRating, makeRootResolver, shortTitle } from './queue';

vi.mock('../../lib/cloud/sync', () => ({ scheduleCloudPush: () => {} }));

const NOW = Date.parse('2026-06-01T12:00:00.000Z');
const HOUR = 3_600_000;

function card(id: string, dueInHours: number, extra: Partial<ReviewCard> = {}): ReviewCard {
  return {
    id,
    noteId: null,
    projectId: 'pa',
    noteTitle: '',
    type: 'question',
    question: 'Q' + id,
    answer: 'A' + id,
    difficulty: 'medium',
    lastReview: '',
    nextReview: '',
    repetitions: 0,
    easeFactor: 2.5,
    intervalDays: 0,
    nextReviewDate: new Date(NOW + dueInHours * HOUR).toISOString(),
    ...extra,
  };
}

const ids = (cards: ReviewCard[]) => cards.map((c) => c.id);
const rootByProject = (c: ReviewCard) => (c.projectId === 'pa' ? 'pa' : c.projectId === 'pb' ? 'pb' : null);

describe('review queue', () => {
  it.each([
    {
      name: 'due cards only, in store order; archived and later cards left out',
      cards: [card('a', 1), card('b', 48), card('c', -5), card('d', 2, { archived: true })],
      filter: ALL,
      queue: ['a', 'c'],
    },
    { name: 'exactly 24 hours ahead is still due', cards: [card('a', 24), card('b', 24.01)], filter: ALL, queue: ['a'] },
    { name: 'nothing due: every unarchived card for practice', cards: [card('a', 72), card('b', 48), card('c', 96, { archived: true })], filter: ALL, queue: ['a', 'b'] },
    { name: 'filter keeps the due cards of that root project', cards: [card('a', 1), card('b', 1, { projectId: 'pb' })], filter: 'pb', queue: ['b'] },
    // Due cards exist (in A), so B's practice cards do not step in.
    { name: 'filtered tab with nothing due there is empty', cards: [card('a', 1), card('b', 72, { projectId: 'pb' })], filter: 'pb', queue: [] },
    { name: 'unreadable due time is never due', cards: [card('a', 1, { nextReviewDate: 'soon' }), card('b', 1)], filter: ALL, queue: ['b'] },
  ])('$name', ({ cards, filter, queue }) => {
    expect(ids(buildReviewLists(cards, filter, rootByProject, NOW).queue)).toEqual(queue);
  });
});

describe('index after a rating', () => {
  const q = (...xs: string[]) => xs.map((x) => card(x, 0));
  it.each([
    { name: 'rated card left: the next one moved into its place', rated: 'a', index: 0, rebuilt: q('b', 'c'), next: 0 },
    { name: 'rated card stayed: one past it', rated: 'a', index: 0, rebuilt: q('a', 'b', 'c'), next: 1 },
    { name: 'last card stayed: held on the last entry', rated: 'c', index: 2, rebuilt: q('a', 'b', 'c'), next: 2 },
    { name: 'last card left: the new last card', rated: 'c', index: 2, rebuilt: q('a', 'b'), next: 1 },
    { name: 'middle card left', rated: 'b', index: 1, rebuilt: q('a', 'c'), next: 1 },
    { name: 'queue emptied', rated: 'a', index: 0, rebuilt: q(), next: 0 },
  ])('$name', ({ rated, index, rebuilt, next }) => {
    expect(indexAfterRating(rated, index, rebuilt)).toBe(next);
  });

  it('walks A, B, C without passing over a due card', () => {
    // Each rating sends the shown card days ahead, out of the due list.
    const cards = [card('a', 0), card('b', 0), card('c', 0)];
    const shown: string[] = [];
    let index = 0;
    for (;;) {
      const queue = buildReviewLists(cards, ALL, rootByProject, NOW).queue;
      if (!queue[index]) break;
      const current = queue[index];
      shown.push(current.id);
      current.nextReviewDate = new Date(NOW + 72 * HOUR).toISOString();
      index = indexAfterRating(current.id, index, buildReviewLists(cards, ALL, rootByProject, NOW).queue);
      if (shown.length > 5) break;
    }
    // After the due list empties, the practice queue takes over at index 0.
    expect(shown.slice(0, 3)).toEqual(['a', 'b', 'c']);
  });
});

describe('archive position, estimate and titles', () => {
  it.each([
    { index: 0, length: 1, next: 0 },
    { index: 1, length: 3, next: 1 },
    { index: 2, length: 3, next: 1 },
    { index: 0, length: 3, next: 0 },
  ])('archiving at $index of $length goes to $next', ({ index, length, next }) => {
    expect(indexAfterArchive(index, length)).toBe(next);
  });

  it.each([
    { queue: 10, reviewed: 3, minutes: 5 },
    { queue: 1, reviewed: 0, minutes: 1 },
    { queue: 4, reviewed: 4, minutes: 0 },
    // Rated cards leave the queue, so the reviewed count can pass its length.
    { queue: 1, reviewed: 3, minutes: 0 },
  ])('$queue cards with $reviewed reviewed: $minutes min', ({ queue, reviewed, minutes }) => {
    expect(etaMinutes(queue, reviewed)).toBe(minutes);
  });

  it('cuts long questions only', () => {
    expect(shortTitle('x'.repeat(24), 24, true)).toBe('x'.repeat(24));
    expect(shortTitle('y'.repeat(30), 24, true)).toBe('y'.repeat(24) + '…');
    expect(shortTitle('z'.repeat(30), 12, false)).toBe('z'.repeat(12));
  });
});

describe('root resolver', () => {
  it('answers as getCardRootProjectId does for every kind of card', () => {
    const projects: RootProject[] = [
      { id: 'r1', name: 'R1', color: '#000000', noteCount: 0, children: [{ id: 'c1', name: 'C1', color: '#000000', noteCount: 0 }] },
      { id: 'r2', name: 'R2', color: '#000000', noteCount: 0, children: [] },
    ];
    const base = { title: '', excerpt: '', source: 'manual', tags: [], status: 'archived', createdAt: '2026-01-01', favorite: false, content: '' };
    applySnapshot({
      version: 1,
      projects,
      notes: [
        { id: 'n1', projectId: 'c1', ...base },
        { id: 'n2', projectId: 'gone', ...base },
        { id: 'n3', projectId: 'r2', ...base },
      ],
      inboxItems: [],
      reviewCards: [],
    });
    const cards = [
      card('note-in-child', 0, { noteId: 'n1', projectId: 'r2' }),
      card('note-in-missing-project', 0, { noteId: 'n2' }),
      card('note-in-root', 0, { noteId: 'n3' }),
      card('note-deleted-falls-back', 0, { noteId: 'n-deleted', projectId: 'c1' }),
      card('independent-root', 0, { projectId: 'r2' }),
      card('independent-none', 0, { projectId: null }),
      card('independent-unknown', 0, { projectId: 'nope' }),
    ];
    const resolve = makeRootResolver(DB);
    expect(cards.map(resolve)).toEqual(cards.map(getCardRootProjectId));
    expect(cards.map(resolve)).toEqual(['r1', null, 'r2', 'r1', 'r2', null, null]);
  });
});
