import { describe, expect, it } from 'vitest';
import type { ReviewCard, RootProject } from '../../lib/store/types';
import { ALL, buildReviewLists, makeRootResolver, ReviewIndex } from './queue';

const NOW = Date.parse('2026-06-01T12:00:00.000Z');
const HOUR = 3_600_000;
const at = (hours: number) => new Date(NOW + hours * HOUR).toISOString();

const projects: RootProject[] = [
  { id: 'r1', name: 'R1', color: '#000000', noteCount: 0, children: [{ id: 'c1', name: 'C1', color: '#000000', noteCount: 0 }] },
  { id: 'r2', name: 'R2', color: '#000000', noteCount: 0, children: [] },
];
const notes = [
  { id: 'n1', projectId: 'c1' },
  { id: 'n2', projectId: 'r2' },
];

// Only the fields the lists read matter here.
const BASE = { noteId: null, projectId: 'r1', noteTitle: '', type: 'question', difficulty: 'medium', lastReview: '', nextReview: '', repetitions: 0, easeFactor: 2.5, intervalDays: 0 } as const;
const card = (id: string, dueInHours: number, extra: Partial<ReviewCard> = {}): ReviewCard => ({ ...BASE, id, question: id, answer: id, nextReviewDate: at(dueInHours), ...extra });

const ids = (cards: readonly ReviewCard[]) => cards.map((c) => c.id);

/** What a full reading of the collection gives at `now`. */
function expected(db: { reviewCards: ReviewCard[] }, filter: string, now: number) {
  const rootOf = makeRootResolver({ notes, projects });
  const lists = buildReviewLists(db.reviewCards, filter, rootOf, now);
  const counts = projects.map((p) => lists.unarchived.filter((c) => rootOf(c) === p.id).length);
  return { queue: ids(lists.queue), unarchived: ids(lists.unarchived), due: ids(lists.due), counts };
}

function actual(index: ReviewIndex, filter: string) {
  const lists = index.lists(filter);
  return { queue: ids(lists.queue), unarchived: ids(lists.unarchived), due: ids(lists.due), counts: projects.map((p) => index.count(p.id)) };
}

describe('review index', () => {
  it.each([
    {
      name: 'a rated card sent days ahead leaves; a waiting one stays out',
      cards: () => [card('a', 0), card('b', 1), card('c', 48)],
      steps: [{ hours: 0, rate: 'a', to: 72 }],
      queue: ['b'],
    },
    {
      name: 'a rated card due again within 24 hours keeps its store place',
      cards: () => [card('a', 0), card('b', 1), card('c', 2)],
      steps: [{ hours: 0, rate: 'b', to: 0.2 }],
      queue: ['a', 'b', 'c'],
    },
    {
      name: 'a waiting card that time brought within 24 hours joins in store order',
      cards: () => [card('a', 48), card('b', 0), card('c', 1)],
      steps: [{ hours: 30, rate: 'b', to: 100 }],
      queue: ['a', 'c'],
    },
    {
      name: 'the last due card rated away: every card for practice',
      cards: () => [card('a', 0), card('b', 48), card('c', 72)],
      steps: [{ hours: 0, rate: 'a', to: 72 }],
      queue: ['a', 'b', 'c'],
    },
    {
      name: 'practice: a card rated "again" becomes the only due one',
      cards: () => [card('a', 48), card('b', 72), card('c', 96)],
      steps: [{ hours: 0, rate: 'b', to: 0.2 }],
      queue: ['b'],
    },
    {
      name: 'a clock set back takes due cards out again',
      cards: () => [card('a', 48), card('b', 0), card('c', 0)],
      steps: [
        { hours: 30, rate: 'b', to: 100 },
        { hours: 0, rate: 'c', to: 0 },
      ],
      queue: ['c'],
    },
  ])('$name', ({ cards, steps, queue }) => {
    const db = { reviewCards: cards(), notes, projects };
    const index = new ReviewIndex(db, NOW);
    for (const step of steps) {
      const now = NOW + step.hours * HOUR;
      const rated = db.reviewCards.find((c) => c.id === step.rate)!;
      rated.nextReviewDate = new Date(now + step.to * HOUR).toISOString();
      index.update(now, rated);
      expect(actual(index, ALL)).toEqual(expected(db, ALL, now));
    }
    expect(ids(index.lists(ALL).queue)).toEqual(queue);
  });

  it('a rating reads the due time of the rated card only', () => {
    let reads = 0;
    const cards = Array.from({ length: 50 }, (_, i) => {
      const c = card('c' + i, i % 3 === 0 ? 0 : 48 + i);
      let due = c.nextReviewDate;
      Object.defineProperty(c, 'nextReviewDate', {
        get: () => (reads++, due),
        set: (v: string) => (due = v),
      });
      return c;
    });
    const index = new ReviewIndex({ reviewCards: cards, notes, projects }, NOW);
    reads = 0;
    cards[3].nextReviewDate = at(200);
    index.update(NOW + HOUR, cards[3]);
    expect(reads).toBeLessThanOrEqual(2);
    expect(ids(index.lists(ALL).queue)).not.toContain('c3');
  });

  it('equals a full reading through a long run of ratings, archives, new cards, tab changes and clock moves', () => {
    let seed = 7;
    const rand = () => ((seed = (seed * 1664525 + 1013904223) >>> 0) / 2 ** 32);
    const pick = <T>(xs: readonly T[]) => xs[Math.floor(rand() * xs.length)];
    const kinds: Partial<ReviewCard>[] = [
      { projectId: 'r1' },
      { projectId: 'c1' },
      { projectId: 'r2' },
      { projectId: null },
      { projectId: 'gone' },
      { noteId: 'n1', projectId: null },
      { noteId: 'n2', projectId: 'r1' },
      { noteId: 'deleted', projectId: 'c1' },
    ];
    let made = 0;
    const fresh = (now: number) =>
      card('k' + made++, (now - NOW) / HOUR + pick([-30, -1, 5, 23, 25, 40, 70]), { ...pick(kinds), ...(rand() < 0.05 ? { nextReviewDate: 'never' } : {}) });
    const db = { reviewCards: Array.from({ length: 40 }, () => fresh(NOW)), notes, projects };
    db.reviewCards[5].archived = true;
    let now = NOW;
    let filter = ALL;
    const index = new ReviewIndex(db, now);
    for (let step = 0; step < 400; step++) {
      now += rand() < 0.05 ? -2 * HOUR : Math.floor(rand() * 4 * HOUR);
      const queue = index.lists(filter).queue;
      const roll = rand();
      if (roll < 0.1) {
        filter = pick([ALL, 'r1', 'r2', 'c1']);
        index.update(now);
      } else if (roll < 0.15) {
        db.reviewCards.push(fresh(now));
        index.update(now);
      } else if (queue.length > 0) {
        const shown = pick(queue);
        if (roll < 0.2) shown.archived = true;
        else shown.nextReviewDate = new Date(now + pick([0.2, 1, 23, 24, 25, 72]) * HOUR).toISOString();
        index.update(now, shown);
      } else index.update(now);
      expect(actual(index, filter), `step ${step}`).toEqual(expected(db, filter, now));
    }
  });
});
