import { DEFAULT_EASE, isUsableCount, isUsableEase, isUsableInterval } from './schedule';
import type { ReviewCard } from './types';

// The last instant a Date can hold; a due time past it cannot be written back.
const MAX_TIME_MS = 8.64e15;

// The form toISOString writes, with a day every month has: always a date a
// Date can hold. Every card is checked on each load, and this test costs a
// fraction of a parse; anything else is parsed.
const PLAIN_DUE = /^\d{4}-(?:0[1-9]|1[0-2])-(?:0[1-9]|1\d|2[0-8])T(?:[01]\d|2[0-3]):[0-5]\d:[0-5]\d\.\d{3}Z$/;

// No due time at all is a card's valid state: the screens take it as due now
// and list it first by due time, so stamping one in would reorder it.
export function isUsableDue(value: unknown): boolean {
  if (value === undefined) return true;
  if (typeof value !== 'string') return false;
  if (PLAIN_DUE.test(value)) return true;
  const t = Date.parse(value);
  return Number.isFinite(t) && Math.abs(t) <= MAX_TIME_MS;
}

/**
 * Gives a card whose scheduling cannot be used (a non-numeric ease or
 * interval, a due time no date can hold) a new card's schedule, due now.
 * A card without a due time is left alone. Every other field stays as it
 * is. True when the card was changed.
 */
export function repairCard(card: ReviewCard, now: number = Date.now()): boolean {
  const c = card as unknown as Record<string, unknown>;
  if (hasUsableSchedule(c)) return false;
  c.easeFactor = DEFAULT_EASE;
  c.intervalDays = 0;
  c.nextReviewDate = new Date(now).toISOString();
  if (!isUsableCount(c.repetitions)) c.repetitions = 0;
  return true;
}

function hasUsableSchedule(c: Record<string, unknown>): boolean {
  return isUsableEase(c.easeFactor) && isUsableInterval(c.intervalDays) && isUsableCount(c.repetitions) && isUsableDue(c.nextReviewDate);
}

interface Lists {
  projects: unknown[];
  notes: unknown[];
  inboxItems: unknown[];
  reviewCards: unknown[];
  reviewLog?: unknown[];
}

function isRecord(value: unknown): boolean {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Whether repairCollection would change anything in this run of a list's records (`cards`: of the card list). */
export function needsRepair(items: readonly unknown[], cards: boolean): boolean {
  for (const item of items) {
    if (!isRecord(item)) return true;
    if (cards && !hasUsableSchedule(item as Record<string, unknown>)) return true;
  }
  return false;
}

/**
 * Checks the records of a collection that came from outside (storage, a
 * backup, the cloud) before it is used: list entries that are no record at
 * all (null, numbers) are dropped, since every screen reads fields of them,
 * and cards are repaired (each handed to `repaired`). Changes the lists in
 * place; gives the number of records dropped or repaired.
 */
export function repairCollection(lists: Lists, now: number = Date.now(), repaired?: (card: object) => void): number {
  let fixed = 0;
  for (const key of ['projects', 'notes', 'inboxItems', 'reviewCards', 'reviewLog'] as const) {
    const list = lists[key];
    if (list === undefined) continue;
    let w = 0;
    for (let r = 0; r < list.length; r++) {
      const item = list[r];
      if (!isRecord(item)) {
        fixed++;
        continue;
      }
      if (key === 'reviewCards' && repairCard(item as ReviewCard, now)) {
        fixed++;
        repaired?.(item as object);
      }
      list[w++] = item;
    }
    list.length = w;
  }
  return fixed;
}
