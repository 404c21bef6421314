import { getLocale, tr } from '../i18n/locale';
import type { CardDifficulty, ReviewRating } from './types';

export type { CardDifficulty, ReviewRating } from './types';

export interface ScheduleResult {
  repetitions: number;
  easeFactor: number;
  intervalDays: number;
  /** ISO 8601 UTC with milliseconds. */
  nextReviewDate: string;
}

const DAY_MS = 86_400_000;
const MINUTES_PER_DAY = 24 * 60;

/** The longest interval: a century. Repeated Easy ratings would otherwise pass the last date a Date can hold. */
export const MAX_INTERVAL_DAYS = 36_500;
export const DEFAULT_EASE = 2.5;

const SCORE: Record<ReviewRating, number> = { again: 1, hard: 3, good: 4, easy: 5 };
const BIAS: Record<string, number> = { easy: 0.2, medium: 0, hard: -0.2 };

function nowMs(now?: Date | number): number {
  return now === undefined ? Date.now() : typeof now === 'number' ? now : now.getTime();
}

/** Quality of a review: the rating's score shifted by the card's difficulty, within 0..5. */
export function reviewQuality(rating: ReviewRating, difficulty: CardDifficulty | string | undefined): number {
  const bias = difficulty !== undefined && Object.prototype.hasOwnProperty.call(BIAS, difficulty) ? BIAS[difficulty] : 0;
  return Math.min(5, Math.max(0, SCORE[rating] + bias));
}

/**
 * One review step. The due time adds whole minutes on the local wall clock, so
 * across a daylight-saving change the elapsed time differs by the change.
 */
export function scheduleCard(
  repetitions: number,
  easeFactor: number,
  intervalDays: number,
  rating: ReviewRating,
  difficulty: CardDifficulty | string | undefined,
  now?: Date | number,
): ScheduleResult {
  // Stored values come from imports and older versions: anything unusable
  // counts as a new card's value, so that no card can stop a screen.
  if (!isUsableCount(repetitions)) repetitions = 0;
  if (!isUsableEase(easeFactor)) easeFactor = DEFAULT_EASE;
  if (!isUsableInterval(intervalDays)) intervalDays = 0;
  const q = reviewQuality(rating, difficulty);
  const lapse = q < 3;
  const reps = lapse ? 0 : repetitions + 1;
  const d = 5 - q;
  let e = easeFactor + (0.1 - d * (0.08 + d * 0.02));
  e = Math.max(1.3, Math.min(2.5, e));
  let interval: number;
  if (lapse) interval = 0.01;
  else if (reps === 1) interval = 1;
  else if (reps === 2) interval = 3;
  else interval = Math.min(MAX_INTERVAL_DAYS, Math.round(intervalDays * e));
  let start = nowMs(now);
  if (!Number.isFinite(start)) start = Date.now();
  const due = new Date(start);
  due.setMinutes(due.getMinutes() + Math.round(interval * MINUTES_PER_DAY));
  return {
    repetitions: reps,
    easeFactor: Math.round(e * 100) / 100,
    intervalDays: Math.round(interval * 100) / 100,
    nextReviewDate: due.toISOString(),
  };
}

export function isUsableCount(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0;
}

export function isUsableEase(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0;
}

export function isUsableInterval(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0;
}

/** Due within a rolling 24 hours from now (absolute time, not the calendar day). */
export function isDueToday(dueTime: string, now?: Date | number): boolean {
  return Date.parse(dueTime) <= dueTodayCutoff(now);
}

/** The latest due time (ms) isDueToday accepts; an unreadable time (NaN) never passes. */
export function dueTodayCutoff(now?: Date | number): number {
  return nowMs(now) + DAY_MS;
}

export function formatIntervalLabel(days: number): string {
  if (days < 1) return tr('srs.inMinutes', { n: Math.max(10, Math.round(days * MINUTES_PER_DAY)) });
  const n = Math.round(days);
  if (n === 1) return tr('srs.tomorrow');
  if (n < 30) return tr('srs.inDays', { n });
  const months = Math.round(n / 30);
  if (months < 12) return tr('srs.inMonths', { n: months });
  return tr('srs.inYears', { n: (n / 365).toFixed(1) });
}

/** Display text of a due date: today, tomorrow, or the local month and day. */
export function humanizeDate(dueTime: string, now?: Date | number): string {
  const due = new Date(dueTime);
  const d = Math.round((due.getTime() - nowMs(now)) / DAY_MS);
  if (d <= 0) return tr('time.today');
  if (d === 1) return tr('srs.tomorrow');
  if (getLocale() === 'zh') return `${due.getMonth() + 1}月${due.getDate()}日`;
  return due.toLocaleDateString('en-US', { month: 'short', day: 'numeric' });
}
