// Runs inside headless Chromium: statistics of 50,000 cards and 500,000 log
// entries, computed and drawn, against a bare pass over the same arrays; and
// a rating with its log entry against the rating alone.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { MemoryRouter } from 'react-router';
import { StatsView } from '../../ui/src/app/review/StatsView';
import { computeReviewStats } from '../../ui/src/app/review/stats';
import { DB } from '../../ui/src/lib/store/db';
import { getCardRootProjectId } from '../../ui/src/lib/store/operations';
import { RecordTracker } from '../../ui/src/lib/store/records';
import { applyRating } from '../../ui/src/lib/store/review-log';
import { tr } from '../../ui/src/lib/i18n/locale';
import { humanizeDate, scheduleCard } from '../../ui/src/lib/store/schedule';
import type { ReviewCard, ReviewLogEntry, ReviewRating } from '../../ui/src/lib/store/types';

const DAY = 86_400_000;
const RATINGS: ReviewRating[] = ['again', 'hard', 'good', 'easy'];

function rng(seed: number) {
  return () => {
    seed = (seed * 1664525 + 1013904223) >>> 0;
    return seed / 2 ** 32;
  };
}

export function setup({ cards, entries }: { cards: number; entries: number }): number {
  const r = rng(7);
  const now = Date.now();
  DB.projects = Array.from({ length: 20 }, (_, i) => ({ id: 'p' + i, name: 'Project ' + i, color: '#6366f1', noteCount: 0, children: [] }));
  DB.notes = [];
  DB.reviewCards = Array.from({ length: cards }, (_, i): ReviewCard => ({
    id: 'rc' + i, noteId: null, projectId: 'p' + (i % 20), noteTitle: '', type: 'question', question: 'Q' + i, answer: 'A', difficulty: 'medium',
    lastReview: '', nextReview: '', repetitions: i % 6, easeFactor: 2.5, intervalDays: (i % 60) + 0.5,
    nextReviewDate: new Date(now + (r() * 60 - 10) * DAY).toISOString(), ...(i % 50 === 0 ? { archived: true } : {}),
  }));
  DB.reviewLog = Array.from({ length: entries }, (_, i): ReviewLogEntry => {
    const t = new Date(now - r() * 400 * DAY).toISOString();
    const s = { repetitions: i % 6, easeFactor: 2.5, intervalDays: (i % 40) + 0.5, nextReviewDate: t };
    return { id: 'rl' + i, cardId: 'rc' + (i % cards), time: t, rating: RATINGS[i % 4], difficulty: 'medium', durationMs: 5000, before: s, after: s };
  });
  return DB.reviewLog.length;
}

/** What any statistics must at least do: read every entry's time and rating and every card's due time. */
function bare(): number {
  let n = 0;
  for (const e of DB.reviewLog) n += e.time.length + e.rating.length;
  for (const c of DB.reviewCards) n += c.nextReviewDate.length;
  return n;
}

function compute(): number {
  return computeReviewStats(DB.reviewLog, DB.reviewCards, getCardRootProjectId, DB.projects.map((p) => p.id)).totalReviews;
}

function draw(): number {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const root = createRoot(host);
  flushSync(() => root.render(<MemoryRouter initialEntries={['/review?view=stats']}><StatsView /></MemoryRouter>));
  const cells = host.querySelectorAll('.stats-cell').length;
  root.unmount();
  host.remove();
  return cells;
}

const time = (f: () => unknown) => {
  const t = performance.now();
  f();
  return performance.now() - t;
};

/** Alternating turns so both sides see the same load; times in ms. */
export function statsTurn(): { bare: number; compute: number; draw: number } {
  return { bare: time(bare), compute: time(compute), draw: time(draw) };
}

/** Mean ms per rating of `n` cards: the rating as it was before the log (schedule and texts), and with the log entry. */
export function ratingTurn(n: number): { alone: number; withLog: number } {
  const now = Date.now();
  const cards = DB.reviewCards.slice(0, n);
  const alone = time(() => {
    for (const c of cards) {
      const s = scheduleCard(c.repetitions, c.easeFactor, c.intervalDays, 'good', c.difficulty, now);
      c.repetitions = s.repetitions;
      c.easeFactor = s.easeFactor;
      c.intervalDays = s.intervalDays;
      c.nextReviewDate = s.nextReviewDate;
      c.lastReview = tr('review.justNow');
      c.nextReview = humanizeDate(s.nextReviewDate, now);
    }
  });
  const withLog = time(() => {
    for (const c of cards) applyRating(DB.reviewLog, c, 'good', now, 3000);
  });
  return { alone: alone / n, withLog: withLog / n };
}

/** The save's main-thread diff of the whole collection after one rating, with the log and without it. */
export function saveTurn(): { withLog: number; withoutLog: number } {
  const collection = { user: { name: 'A', email: '', avatar: 'A' }, projects: DB.projects, notes: [], inboxItems: [], reviewCards: DB.reviewCards, reviewLog: DB.reviewLog };
  const a = new RecordTracker();
  a.committedAs(a.changes(collection, true));
  applyRating(DB.reviewLog, DB.reviewCards[1], 'good');
  // as the review screen saves it: the rated card named
  a.mark(DB.reviewCards[1]);
  const withLog = time(() => a.changes(collection));
  const b = new RecordTracker();
  const noLog = { ...collection, reviewLog: [] };
  b.committedAs(b.changes(noLog, true));
  applyRating([], DB.reviewCards[2], 'good');
  b.mark(DB.reviewCards[2]);
  const withoutLog = time(() => b.changes(noLog));
  return { withLog, withoutLog };
}
