import { tr } from '../i18n/locale';
import { genId } from './db';
import { humanizeDate, scheduleCard } from './schedule';
import type { ReviewCard, ReviewLogEntry, ReviewRating, ScheduleState } from './types';

// A rating changes the card's schedule and appends one entry to the review
// log; the entry keeps the schedule from before, so the rating can be taken
// back exactly.

/** Ratings a visit can take back, newest first. */
export const UNDO_LIMIT = 20;
/** Longer on one card counts as a pause, not as time spent on it. */
export const MAX_DURATION_MS = 60_000;

export interface RatingUndo {
  card: ReviewCard;
  entry: ReviewLogEntry;
  /** The display texts of the card before the rating. */
  lastReview: string;
  nextReview: string;
}

function scheduleOf(card: ReviewCard): ScheduleState {
  return {
    repetitions: card.repetitions,
    easeFactor: card.easeFactor,
    intervalDays: card.intervalDays,
    nextReviewDate: card.nextReviewDate,
  };
}

/**
 * Rates the card (its schedule and display texts), appends the log entry and
 * gives what undoRating needs. Saving is the caller's.
 */
export function applyRating(
  log: ReviewLogEntry[],
  card: ReviewCard,
  rating: ReviewRating,
  now: number = Date.now(),
  durationMs?: number,
): RatingUndo {
  const undo = { card, lastReview: card.lastReview, nextReview: card.nextReview };
  const before = scheduleOf(card);
  const r = scheduleCard(card.repetitions, card.easeFactor, card.intervalDays, rating, card.difficulty, now);
  card.repetitions = r.repetitions;
  card.easeFactor = r.easeFactor;
  card.intervalDays = r.intervalDays;
  card.nextReviewDate = r.nextReviewDate;
  card.lastReview = tr('review.justNow');
  card.nextReview = humanizeDate(r.nextReviewDate, now);
  const entry: ReviewLogEntry = {
    id: genId('rl'),
    cardId: card.id,
    time: new Date(now).toISOString(),
    rating,
    difficulty: card.difficulty,
    before,
    after: scheduleOf(card),
  };
  if (durationMs !== undefined && Number.isFinite(durationMs) && durationMs >= 0) {
    entry.durationMs = Math.round(Math.min(durationMs, MAX_DURATION_MS));
  }
  log.push(entry);
  return { ...undo, entry };
}

/**
 * Takes a rating back: the card gets its schedule and texts from before, and
 * its entry leaves the log. Undone newest first, this is exact.
 */
export function undoRating(log: ReviewLogEntry[], undo: RatingUndo): void {
  const { card, entry } = undo;
  card.repetitions = entry.before.repetitions;
  card.easeFactor = entry.before.easeFactor;
  card.intervalDays = entry.before.intervalDays;
  card.nextReviewDate = entry.before.nextReviewDate;
  card.lastReview = undo.lastReview;
  card.nextReview = undo.nextReview;
  // the entry is almost always the last one; search from the end
  for (let i = log.length - 1; i >= 0; i--) {
    if (log[i] === entry) {
      log.splice(i, 1);
      break;
    }
  }
}

/** The ratings of one visit that can still be taken back; lives in memory only. */
export class UndoStack {
  private items: RatingUndo[] = [];

  push(undo: RatingUndo): void {
    this.items.push(undo);
    if (this.items.length > UNDO_LIMIT) this.items.shift();
  }

  pop(): RatingUndo | undefined {
    return this.items.pop();
  }

  /** Whether a rating of this card can still be taken back. */
  has(cardId: string): boolean {
    return this.items.some((u) => u.card.id === cardId);
  }

  get size(): number {
    return this.items.length;
  }
}
