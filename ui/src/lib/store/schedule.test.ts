import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { applyLocale } from '../i18n/locale';
import { formatIntervalLabel, humanizeDate, isDueToday, scheduleCard } from './schedule';
import type { CardDifficulty, ReviewRating } from './types';

// Local-time arithmetic is checked in a zone with daylight saving.
// No Node typings in this project; the test runner is Node.
const env = (globalThis as unknown as { process: { env: Record<string, string | undefined> } }).process.env;
const savedTz = env.TZ;
beforeAll(() => {
  env.TZ = 'Europe/Berlin';
});
afterAll(() => {
  if (savedTz === undefined) delete env.TZ;
  else env.TZ = savedTz;
});
beforeEach(() => {
  applyLocale('zh');
});

const NOW = Date.parse('2026-06-10T08:00:00.000Z');
type Triple = [number, number, number];

function step([r, e, i]: Triple, rating: ReviewRating, difficulty: CardDifficulty, now = NOW): Triple {
  const res = scheduleCard(r, e, i, rating, difficulty, now);
  return [res.repetitions, res.easeFactor, res.intervalDays];
}

function chain(start: Triple, rating: ReviewRating, difficulty: CardDifficulty, times: number): Triple[] {
  const out: Triple[] = [];
  let cur = start;
  for (let k = 0; k < times; k++) out.push((cur = step(cur, rating, difficulty)));
  return out;
}

describe('scheduleCard', () => {
  const RATINGS: ReviewRating[] = ['again', 'hard', 'good', 'easy'];
  it.each([
    [[0, 2.5, 0], 'easy', [[0, 2.01, 0.01], [1, 2.39, 1], [1, 2.5, 1], [1, 2.5, 1]]],
    [[0, 2.5, 0], 'medium', [[0, 1.96, 0.01], [1, 2.36, 1], [1, 2.5, 1], [1, 2.5, 1]]],
    [[0, 2.5, 0], 'hard', [[0, 1.91, 0.01], [0, 2.33, 0.01], [1, 2.48, 1], [1, 2.5, 1]]],
    [[2, 2.5, 3], 'easy', [[0, 2.01, 0.01], [3, 2.39, 7], [3, 2.5, 8], [3, 2.5, 8]]],
    [[2, 2.5, 3], 'medium', [[0, 1.96, 0.01], [3, 2.36, 7], [3, 2.5, 8], [3, 2.5, 8]]],
    [[2, 2.5, 3], 'hard', [[0, 1.91, 0.01], [0, 2.33, 0.01], [3, 2.48, 7], [3, 2.5, 8]]],
  ] as Array<[Triple, CardDifficulty, Triple[]]>)('from %j on a %s card: again, hard, good, easy', (start, difficulty, expected) => {
    expect(RATINGS.map((rating) => step(start, rating, difficulty))).toEqual(expected);
  });

  it.each([
    ['good on a new medium card', [0, 2.5, 0], 'good', 'medium', 6, [[1, 2.5, 1], [2, 2.5, 3], [3, 2.5, 8], [4, 2.5, 20], [5, 2.5, 50], [6, 2.5, 125]]],
    ['good on a new hard card', [0, 2.5, 0], 'good', 'hard', 6, [[1, 2.48, 1], [2, 2.46, 3], [3, 2.44, 7], [4, 2.42, 17], [5, 2.4, 41], [6, 2.38, 97]]],
    ['hard on a new medium card', [0, 2.5, 0], 'hard', 'medium', 4, [[1, 2.36, 1], [2, 2.22, 3], [3, 2.08, 6], [4, 1.94, 12]]],
    ['hard on a new easy card', [0, 2.5, 0], 'hard', 'easy', 4, [[1, 2.39, 1], [2, 2.28, 3], [3, 2.17, 7], [4, 2.06, 14]]],
    ['again on a new hard card', [0, 2.5, 0], 'again', 'hard', 4, [[0, 1.91, 0.01], [0, 1.32, 0.01], [0, 1.3, 0.01], [0, 1.3, 0.01]]],
  ] as Array<[string, Triple, ReviewRating, CardDifficulty, number, Triple[]]>)('%s, again and again', (_n, start, rating, difficulty, times, expected) => {
    expect(chain(start, rating, difficulty, times)).toEqual(expected);
  });

  it('lapse and recovery on a medium card', () => {
    const before = chain([0, 2.5, 0], 'good', 'medium', 3);
    expect(before.map((t) => t[2])).toEqual([1, 3, 8]);
    const lapsed = step(before[2], 'again', 'medium');
    expect(lapsed).toEqual([0, 1.96, 0.01]);
    expect(chain(lapsed, 'good', 'medium', 3)).toEqual([[1, 1.96, 1], [2, 1.96, 3], [3, 1.96, 6]]);
  });

  it.each([
    [[4, 2.5, 12], 'good', 'medium', [5, 2.5, 30]],
    [[4, 2.5, 12], 'easy', 'medium', [5, 2.5, 30]],
    [[4, 2.5, 12], 'hard', 'medium', [5, 2.36, 28]],
    [[4, 2.5, 12], 'again', 'medium', [0, 1.96, 0.01]],
    [[1, 2.3, 1], 'good', 'hard', [2, 2.28, 3]],
    [[3, 2.6, 6], 'good', 'easy', [4, 2.5, 15]],
    [[3, 2.5, 0], 'good', 'medium', [4, 2.5, 0]],
  ] as Array<[Triple, ReviewRating, CardDifficulty, Triple]>)('%j rated %s on a %s card gives %j', (start, rating, difficulty, expected) => {
    expect(step(start, rating, difficulty)).toEqual(expected);
  });

  it.each(['', 'extreme', undefined])('an unknown difficulty %j counts as medium', (difficulty) => {
    for (const rating of ['again', 'hard', 'good', 'easy'] as const) {
      expect(scheduleCard(2, 2.5, 3, rating, difficulty, NOW)).toEqual(scheduleCard(2, 2.5, 3, rating, 'medium', NOW));
    }
  });

  it('keeps the ease within 1.3..2.5 whatever was stored', () => {
    for (const stored of [0.5, 1.3, 1.31, 2.5, 2.6, 9]) {
      for (const rating of ['again', 'hard', 'good', 'easy'] as const) {
        for (const difficulty of ['easy', 'medium', 'hard'] as const) {
          const { easeFactor } = scheduleCard(3, stored, 6, rating, difficulty, NOW);
          expect(easeFactor).toBeGreaterThanOrEqual(1.3);
          expect(easeFactor).toBeLessThanOrEqual(2.5);
        }
      }
    }
  });

  it.each([
    ['a lapse, 14 minutes', 'again', [0, 2.5, 0], '2026-06-10T08:14:00.000Z'],
    ['hard on a hard card, a lapse', 'hard', [0, 2.5, 0], '2026-06-10T08:14:00.000Z'],
    ['one day', 'good', [0, 2.5, 0], '2026-06-11T08:00:00.000Z'],
    ['eight days', 'good', [2, 2.5, 3], '2026-06-18T08:00:00.000Z'],
  ] as Array<[string, ReviewRating, Triple, string]>)('due time: %s', (_n, rating, [r, e, i], due) => {
    expect(scheduleCard(r, e, i, rating, rating === 'hard' ? 'hard' : 'medium', NOW).nextReviewDate).toBe(due);
  });

  it.each([
    ['spring forward: 23 hours elapse', '2026-03-28T09:00:00.000Z', '2026-03-29T08:00:00.000Z'],
    ['fall back: 25 hours elapse', '2026-10-24T08:00:00.000Z', '2026-10-25T09:00:00.000Z'],
  ])('one day across a daylight-saving change keeps the local clock time (%s)', (_n, now, due) => {
    expect(scheduleCard(0, 2.5, 0, 'good', 'medium', Date.parse(now)).nextReviewDate).toBe(due);
  });

  it('reads the clock when none is passed', () => {
    const before = Date.now();
    const due = Date.parse(scheduleCard(0, 2.5, 0, 'again', 'medium').nextReviewDate);
    expect(due - before).toBeGreaterThanOrEqual(14 * 60_000 - 1000);
    expect(due - Date.now()).toBeLessThanOrEqual(14 * 60_000);
  });
});

describe('isDueToday', () => {
  it.each([
    ['overdue', NOW - 5 * 86_400_000, true],
    ['now', NOW, true],
    ['23 h 59 min ahead', NOW + 86_400_000 - 60_000, true],
    ['exactly 24 h ahead', NOW + 86_400_000, true],
    ['24 h and 1 ms ahead', NOW + 86_400_001, false],
  ])('%s', (_n, due, expected) => {
    expect(isDueToday(new Date(due).toISOString(), NOW)).toBe(expected);
  });

  it.each(['', 'soon', 'not a date'])('an unparsable text %j is never due', (text) => {
    expect(isDueToday(text, NOW)).toBe(false);
  });
});

describe('formatIntervalLabel', () => {
  it.each([
    [0.01, '14分钟后', 'in 14 min'],
    [0.001, '10分钟后', 'in 10 min'],
    [0.5, '720分钟后', 'in 720 min'],
    [1, '明天', 'Tomorrow'],
    [1.49, '明天', 'Tomorrow'],
    [3, '3天后', 'in 3 days'],
    [29, '29天后', 'in 29 days'],
    [30, '1个月后', 'in 1 months'],
    [125, '4个月后', 'in 4 months'],
    [344, '11个月后', 'in 11 months'],
    [345, '0.9年后', 'in 0.9 years'],
    [400, '1.1年后', 'in 1.1 years'],
  ])('%f days', (days, zhText, enText) => {
    expect(formatIntervalLabel(days)).toBe(zhText);
    applyLocale('en');
    expect(formatIntervalLabel(days)).toBe(enText);
  });

  it('previews exactly what each rating then stores', () => {
    for (const rating of ['again', 'hard', 'good', 'easy'] as const) {
      const preview = formatIntervalLabel(scheduleCard(2, 2.5, 3, rating, 'medium', NOW).intervalDays);
      const stored = scheduleCard(2, 2.5, 3, rating, 'medium', NOW);
      expect(formatIntervalLabel(stored.intervalDays)).toBe(preview);
    }
  });
});

describe('humanizeDate', () => {
  const H = 3_600_000;
  it.each([
    ['overdue', NOW - 3 * 86_400_000, '今天', 'Today'],
    ['11 hours ahead', NOW + 11 * H, '今天', 'Today'],
    ['12 hours ahead', NOW + 12 * H, '明天', 'Tomorrow'],
    ['35 hours ahead', NOW + 35 * H, '明天', 'Tomorrow'],
    ['36 hours ahead, two days by rounding', NOW + 36 * H, '6月11日', 'Jun 11'],
    ['a lapse ahead', NOW + 14 * 60_000, '今天', 'Today'],
    ['local 3 September', Date.parse('2026-09-02T23:30:00.000Z'), '9月3日', 'Sep 3'],
    ['local 1 January next year', Date.parse('2027-01-01T08:00:00.000Z'), '1月1日', 'Jan 1'],
  ])('%s', (_n, due, zhText, enText) => {
    const text = new Date(due).toISOString();
    expect(humanizeDate(text, NOW)).toBe(zhText);
    applyLocale('en');
    expect(humanizeDate(text, NOW)).toBe(enText);
  });
});
