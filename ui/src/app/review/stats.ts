import { isDueToday } from '../../lib/store/schedule';
import type { ReviewCard, ReviewLogEntry } from '../../lib/store/types';

// Review statistics from the log and the cards. Days are the user's local
// calendar days: their boundaries are local midnights, so a day of 23 or 25
// hours around a daylight-saving change is still one day.

export const HEATMAP_DAYS = 365;
export const FORECAST_DAYS = 30;
export const RETENTION_DAYS = 30;
/** An interval of this many days or more makes a card mature. */
export const MATURE_DAYS = 21;

export interface Retention {
  /** Answers other than Again. */
  passed: number;
  total: number;
  /** passed ÷ total; null without answers. */
  rate: number | null;
}

export interface ProjectStats {
  /** Root project id; null for cards without one (and log entries of deleted cards). */
  id: string | null;
  cards: number;
  due: number;
  /** Ratings in the last RETENTION_DAYS days. */
  reviews: number;
}

export interface ReviewStats {
  /** Local midnight of each heatmap day, oldest first; the last is today. */
  dayStarts: number[];
  /** Reviews per heatmap day. */
  perDay: number[];
  /** Consecutive days with a review, ending today, or yesterday while today has none yet. */
  streak: number;
  today: { reviewed: number; again: number; againRate: number | null; timeMs: number };
  /** Cards due per day from today on; overdue cards count for today. */
  forecast: number[];
  retention: { young: Retention; mature: Retention };
  projects: ProjectStats[];
  totalReviews: number;
}

/** Local midnights of `count` days ending with the day of `now`, plus the midnight after it. */
export function dayBoundaries(now: number, daysBefore: number, daysAfter: number): number[] {
  const d = new Date(now);
  const y = d.getFullYear();
  const m = d.getMonth();
  const day = d.getDate();
  const out: number[] = [];
  for (let i = -daysBefore; i <= daysAfter; i++) out.push(new Date(y, m, day + i).getTime());
  return out;
}

/** Index i with bounds[i] ≤ t < bounds[i + 1]; -1 before the first, bounds.length - 1 at or after the last. */
export function dayIndex(bounds: readonly number[], t: number): number {
  let lo = 0;
  let hi = bounds.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (bounds[mid] <= t) lo = mid + 1;
    else hi = mid;
  }
  return lo - 1;
}

/** dayIndex on ISO 8601 UTC texts, which sort as their times do. */
function dayIndexText(bounds: readonly string[], t: string): number {
  let lo = 0;
  let hi = bounds.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (bounds[mid] <= t) lo = mid + 1;
    else hi = mid;
  }
  return lo - 1;
}

/** The form every rating writes (YYYY-MM-DDTHH:MM:SS.sssZ); compared as text, without parsing. */
function isCanonicalTime(t: string): boolean {
  return t.length === 24 && t.charCodeAt(23) === 90 /* Z */ && t.charCodeAt(10) === 84 /* T */ && t.charCodeAt(4) === 45 /* - */;
}

export function streakOf(perDay: readonly number[]): number {
  let end = perDay.length - 1;
  // today is not over: no review yet does not break the streak
  if (end >= 0 && perDay[end] === 0) end--;
  let n = 0;
  for (let i = end; i >= 0 && perDay[i] > 0; i--) n++;
  return n;
}

const retention = (passed: number, total: number): Retention => ({ passed, total, rate: total > 0 ? passed / total : null });

/**
 * Everything the statistics view shows, in one pass over the log and one over
 * the cards. `rootOf` gives a card's root project id (or null).
 */
export function computeReviewStats(
  log: readonly ReviewLogEntry[],
  cards: readonly ReviewCard[],
  rootOf: (card: ReviewCard) => string | null,
  rootIds: readonly string[],
  now: number = Date.now(),
): ReviewStats {
  // heatmap days, then today's end: HEATMAP_DAYS + 1 boundaries
  const bounds = dayBoundaries(now, HEATMAP_DAYS - 1, 1);
  const todayIdx = HEATMAP_DAYS - 1;
  const boundTexts = bounds.map((b) => new Date(b).toISOString());
  const perDay = new Array<number>(HEATMAP_DAYS).fill(0);
  const today = { reviewed: 0, again: 0, againRate: null as number | null, timeMs: 0 };
  let youngPassed = 0;
  let youngTotal = 0;
  let maturePassed = 0;
  let matureTotal = 0;

  const projects = new Map<string | null, ProjectStats>();
  for (const id of rootIds) projects.set(id, { id, cards: 0, due: 0, reviews: 0 });
  const row = (id: string | null) => {
    let r = projects.get(id);
    if (!r) projects.set(id, (r = { id, cards: 0, due: 0, reviews: 0 }));
    return r;
  };

  const cardById = new Map<string, ReviewCard>();
  for (const c of cards) if (!cardById.has(c.id)) cardById.set(c.id, c);
  const rootByCard = new Map<string, string | null>();
  const rootOfId = (cardId: string) => {
    let r = rootByCard.get(cardId);
    if (r === undefined) {
      const c = cardById.get(cardId);
      r = c ? rootOf(c) : null;
      rootByCard.set(cardId, r);
    }
    return r;
  };

  let total = 0;
  for (const e of log) {
    // entries come from imports and other devices too: skip what cannot be read
    if (typeof e !== 'object' || e === null || typeof e.time !== 'string') continue;
    let i: number;
    let recent: boolean;
    if (isCanonicalTime(e.time)) {
      total++;
      // most of a long log lies before the heatmap: no parse for those
      if (e.time < boundTexts[0]) continue;
      i = dayIndexText(boundTexts, e.time);
      if (i > todayIdx) continue;
      recent = i >= HEATMAP_DAYS - RETENTION_DAYS;
    } else {
      const t = Date.parse(e.time);
      if (!Number.isFinite(t)) continue;
      total++;
      i = dayIndex(bounds, t);
      if (i < 0 || i > todayIdx) continue;
      recent = i >= HEATMAP_DAYS - RETENTION_DAYS;
    }
    perDay[i]++;
    const again = e.rating === 'again';
    if (i === todayIdx) {
      today.reviewed++;
      if (again) today.again++;
      if (typeof e.durationMs === 'number' && Number.isFinite(e.durationMs) && e.durationMs > 0) today.timeMs += e.durationMs;
    }
    if (recent) {
      const interval = e.before && typeof e.before.intervalDays === 'number' ? e.before.intervalDays : 0;
      if (interval >= MATURE_DAYS) {
        matureTotal++;
        if (!again) maturePassed++;
      } else {
        youngTotal++;
        if (!again) youngPassed++;
      }
      row(rootOfId(String(e.cardId))).reviews++;
    }
  }
  today.againRate = today.reviewed > 0 ? today.again / today.reviewed : null;

  const ahead = dayBoundaries(now, 0, FORECAST_DAYS);
  const forecast = new Array<number>(FORECAST_DAYS).fill(0);
  for (const c of cards) {
    if (c.archived === true) continue;
    const r = row(rootOf(c));
    r.cards++;
    const t = Date.parse(c.nextReviewDate);
    if (!Number.isFinite(t)) continue;
    if (isDueToday(c.nextReviewDate, now)) r.due++;
    const i = Math.max(0, dayIndex(ahead, t));
    if (i < FORECAST_DAYS) forecast[i]++;
  }

  return {
    dayStarts: bounds.slice(0, HEATMAP_DAYS),
    perDay,
    streak: streakOf(perDay),
    today,
    forecast,
    retention: { young: retention(youngPassed, youngTotal), mature: retention(maturePassed, matureTotal) },
    projects: [...projects.values()].filter((p) => p.id !== null || p.cards > 0 || p.reviews > 0),
    totalReviews: total,
  };
}
