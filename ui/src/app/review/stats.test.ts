import { describe, expect, it } from 'vitest';
import type { ReviewCard, ReviewLogEntry, ReviewRating } from '../../lib/store/types';
import { computeReviewStats, FORECAST_DAYS, HEATMAP_DAYS, streakOf } from './stats';

// A zone with daylight saving: 29 March 2026 has 23 hours, 25 October 25.
(globalThis as unknown as { process: { env: Record<string, string | undefined> } }).process.env.TZ = 'Europe/Berlin';

const local = (mo: number, d: number, h = 12, mi = 0) => new Date(2026, mo - 1, d, h, mi).getTime();

let seq = 0;
function entry(time: number, rating: ReviewRating = 'good', over: Partial<ReviewLogEntry> = {}): ReviewLogEntry {
  const s = { repetitions: 1, easeFactor: 2.5, intervalDays: 1, nextReviewDate: new Date(time).toISOString() };
  return { id: 'rl' + seq++, cardId: 'a', time: new Date(time).toISOString(), rating, difficulty: 'medium', before: s, after: s, ...over };
}

function card(id: string, due: number, over: Partial<ReviewCard> = {}): ReviewCard {
  return {
    id, noteId: null, projectId: null, noteTitle: '', type: 'question', question: id, answer: '', difficulty: 'medium',
    lastReview: '', nextReview: '', repetitions: 0, easeFactor: 2.5, intervalDays: 0, nextReviewDate: new Date(due).toISOString(), ...over,
  };
}

const noRoot = () => null;
const tail = (a: number[], n: number) => a.slice(a.length - n);

describe('days and streaks', () => {
  it('runs in a zone with daylight saving', () => {
    expect(new Date(2026, 2, 28, 12).getTimezoneOffset()).toBe(-60);
    expect(new Date(2026, 2, 30, 12).getTimezoneOffset()).toBe(-120);
  });

  it.each<[string, number, number[], number[], number]>([
    // name, now, review times, reviews of the last four days (oldest first), streak
    ['late and early reviews around the spring change', local(3, 30, 9),
      [local(3, 27, 23, 30), local(3, 28, 0, 30), local(3, 28, 23, 30), local(3, 29, 0, 30), local(3, 29, 23, 30), local(3, 30, 0, 10)], [1, 2, 2, 1], 4],
    ['the 25-hour autumn day counts once', local(10, 26, 8),
      [local(10, 24, 22), local(10, 25, 0, 30), local(10, 25, 23, 30), local(10, 26, 0, 30)], [0, 1, 2, 1], 3],
    ['no review yet today keeps yesterday\'s streak', local(3, 30, 7), [local(3, 28, 10), local(3, 29, 23, 59)], [0, 1, 1, 0], 2],
    ['a day without reviews breaks it', local(3, 30, 20), [local(3, 27, 10), local(3, 29, 10), local(3, 30, 1)], [1, 0, 1, 1], 2],
    ['a future entry (another device\'s clock) is not counted', local(3, 30, 12), [local(3, 31, 9), local(3, 30, 10)], [0, 0, 0, 1], 1],
  ])('%s', (_name, now, times, lastFour, streak) => {
    const s = computeReviewStats(times.map((t) => entry(t)), [], noRoot, [], now);
    expect(s.perDay).toHaveLength(HEATMAP_DAYS);
    expect(tail(s.perDay, 4)).toEqual(lastFour);
    expect(s.streak).toBe(streak);
    expect(new Date(s.dayStarts[HEATMAP_DAYS - 1]).getDate()).toBe(new Date(now).getDate());
  });

  it.each<[number[], number]>([
    [[], 0],
    [[0], 0],
    [[1, 0], 1],
    [[3, 1, 0, 2, 5], 2],
    [[1, 1, 1], 3],
  ])('streakOf %j is %i', (days, n) => expect(streakOf(days)).toBe(n));
});

describe('today and retention', () => {
  const now = local(5, 10, 18);
  it('counts today\'s answers, the again-rate and the time spent, skipping unreadable entries', () => {
    const log = [
      entry(local(5, 10, 8), 'again', { durationMs: 10_000 }),
      entry(local(5, 10, 9), 'good', { durationMs: 5_000 }),
      entry(local(5, 10, 9), 'easy'),
      entry(local(5, 10, 10), 'hard', { durationMs: 1_000 }),
      entry(local(5, 9, 23, 59), 'again', { durationMs: 60_000 }),
      { time: 'not a time' } as unknown as ReviewLogEntry,
      null as unknown as ReviewLogEntry,
    ];
    const s = computeReviewStats(log, [], noRoot, [], now);
    expect(s.today).toEqual({ reviewed: 4, again: 1, againRate: 0.25, timeMs: 16_000 });
    expect(s.totalReviews).toBe(5);
  });

  it('splits answers of the last 30 days at an interval of 21 days, Again being the only failure', () => {
    const at = (days: number) => ({ repetitions: 3, easeFactor: 2.5, intervalDays: days, nextReviewDate: '' });
    const log = [
      entry(local(5, 10, 9), 'hard', { before: at(0) }),
      entry(local(5, 10, 9), 'again', { before: at(20.99) }),
      entry(local(5, 1, 9), 'good', { before: at(21) }),
      entry(local(4, 12, 9), 'again', { before: at(40) }),
      // 31 days ago: outside the window
      entry(local(4, 9, 9), 'again', { before: at(40) }),
    ];
    const s = computeReviewStats(log, [], noRoot, [], now);
    expect(s.retention.young).toEqual({ passed: 1, total: 2, rate: 0.5 });
    expect(s.retention.mature).toEqual({ passed: 1, total: 2, rate: 0.5 });
    expect(computeReviewStats([], [], noRoot, [], now).retention.mature.rate).toBeNull();
  });
});

describe('forecast and projects', () => {
  const now = local(3, 28, 20);
  const cards = [
    card('overdue', local(3, 1)),
    card('tonight', local(3, 28, 23, 59)),
    // the day after the change begins at local midnight, not 24 hours on
    card('tomorrow-early', local(3, 29, 0, 1)),
    card('day-after', local(3, 30, 0, 30)),
    card('last-day', local(4, 26, 23)),
    card('beyond', local(4, 27, 0, 1)),
    card('archived', local(3, 28, 21), { archived: true }),
    card('bad', 0, { nextReviewDate: 'x' }),
  ];
  const roots: Record<string, string | null> = { overdue: 'p1', tonight: 'p1', 'tomorrow-early': 'p2' };
  const rootOf = (c: ReviewCard) => roots[c.id] ?? null;

  it('buckets due cards by local day, overdue ones into today, for 30 days', () => {
    const s = computeReviewStats([], cards, rootOf, ['p1', 'p2', 'p3'], now);
    expect(s.forecast).toHaveLength(FORECAST_DAYS);
    expect(s.forecast.slice(0, 3)).toEqual([2, 1, 1]);
    expect(s.forecast[FORECAST_DAYS - 1]).toBe(1);
    expect(s.forecast.reduce((a, b) => a + b, 0)).toBe(5);
  });

  it('counts cards, cards due now and recent reviews per root project, deleted cards apart', () => {
    const log = [
      entry(local(3, 28, 9), 'good', { cardId: 'overdue' }),
      entry(local(3, 20, 9), 'good', { cardId: 'tomorrow-early' }),
      entry(local(3, 20, 9), 'good', { cardId: 'deleted' }),
    ];
    const s = computeReviewStats(log, cards, rootOf, ['p1', 'p2', 'p3'], now);
    expect(s.projects).toEqual([
      { id: 'p1', cards: 2, due: 2, reviews: 1 },
      { id: 'p2', cards: 1, due: 1, reviews: 1 },
      { id: 'p3', cards: 0, due: 0, reviews: 0 },
      { id: null, cards: 4, due: 0, reviews: 1 },
    ]);
  });
});
