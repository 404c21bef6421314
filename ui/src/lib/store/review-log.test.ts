import { describe, expect, it } from 'vitest';
import { entriesOf, storedSnapshot } from './fake-backend';
import { RecordTracker } from './records';
import { applyRating, MAX_DURATION_MS, UNDO_LIMIT, UndoStack, undoRating, type RatingUndo } from './review-log';
import type { ReviewCard, ReviewLogEntry, ReviewRating, StoreSnapshot } from './types';

const T0 = Date.parse('2026-03-01T09:00:00.000Z');
const MIN = 60_000;

function card(id: string, over: Partial<ReviewCard> = {}): ReviewCard {
  return {
    id,
    noteId: null,
    noteTitle: '',
    type: 'question',
    question: 'Q ' + id,
    answer: 'A',
    difficulty: 'medium',
    lastReview: 'New',
    nextReview: 'Today',
    repetitions: 0,
    easeFactor: 2.5,
    intervalDays: 0,
    nextReviewDate: new Date(T0 - MIN).toISOString(),
    ...over,
  };
}

// Log entries carry random ids; everything else must match.
const withoutIds = (log: ReviewLogEntry[]) => log.map(({ id: _id, ...rest }) => rest);

describe('rating and undo', () => {
  it.each<[string, ReviewRating[], ReviewRating]>([
    ['two ratings of one card taken back', ['again', 'hard'], 'good'],
    ['an easy then a good taken back', ['easy', 'good'], 'again'],
  ])('rate, rate, undo, undo, rate equals rating once: %s', (_name, first, last) => {
    const once = { cards: [card('a', { repetitions: 3, intervalDays: 6, easeFactor: 2.2 }), card('b')], log: [] as ReviewLogEntry[] };
    const twice = structuredClone(once);
    applyRating(once.log, once.cards[0], last, T0 + 3 * MIN, 5000);

    const stack = new UndoStack();
    stack.push(applyRating(twice.log, twice.cards[0], first[0], T0, 1000));
    stack.push(applyRating(twice.log, twice.cards[0], first[1], T0 + MIN, 2000));
    undoRating(twice.log, stack.pop()!);
    undoRating(twice.log, stack.pop()!);
    expect(stack.size).toBe(0);
    expect(twice.log).toEqual([]);
    applyRating(twice.log, twice.cards[0], last, T0 + 3 * MIN, 5000);

    expect(twice.cards).toEqual(once.cards);
    expect(withoutIds(twice.log)).toEqual(withoutIds(once.log));
  });

  it('logs the schedule before and after, the card and the time, the time spent capped', () => {
    const log: ReviewLogEntry[] = [];
    const c = card('a', { difficulty: 'hard' });
    applyRating(log, c, 'good', T0, 10 * MIN);
    expect(log).toHaveLength(1);
    const [e] = log;
    expect(e.id).toMatch(/^rl/);
    expect(e).toMatchObject({ cardId: 'a', time: '2026-03-01T09:00:00.000Z', rating: 'good', difficulty: 'hard', durationMs: MAX_DURATION_MS });
    expect(e.before).toEqual({ repetitions: 0, easeFactor: 2.5, intervalDays: 0, nextReviewDate: new Date(T0 - MIN).toISOString() });
    expect(e.after).toEqual({ repetitions: c.repetitions, easeFactor: c.easeFactor, intervalDays: c.intervalDays, nextReviewDate: c.nextReviewDate });
    // without a measured time the field stays absent
    applyRating(log, c, 'again', T0 + MIN);
    expect('durationMs' in log[1]).toBe(false);
  });

  it('undoes an older rating without touching entries written after it', () => {
    const log: ReviewLogEntry[] = [];
    const a = card('a');
    const b = card('b');
    const first = applyRating(log, a, 'good', T0);
    const second = applyRating(log, b, 'easy', T0 + MIN);
    undoRating(log, first);
    expect(log).toEqual([second.entry]);
    expect(a).toEqual(card('a'));
  });

  it('keeps the last twenty ratings of a visit, newest first', () => {
    const stack = new UndoStack();
    const log: ReviewLogEntry[] = [];
    const undos: RatingUndo[] = [];
    for (let i = 0; i < UNDO_LIMIT + 5; i++) {
      const u = applyRating(log, card('c' + i), 'good', T0 + i * MIN);
      undos.push(u);
      stack.push(u);
    }
    expect(stack.size).toBe(UNDO_LIMIT);
    const popped: string[] = [];
    for (let u = stack.pop(); u; u = stack.pop()) popped.push(u.card.id);
    expect(popped).toEqual(undos.slice(5).reverse().map((u) => u.card.id));
  });
});

describe('the log on disk', () => {
  const base: StoreSnapshot = {
    version: 1,
    user: { name: 'A', email: '', avatar: 'A' },
    projects: [],
    notes: [],
    inboxItems: [],
    reviewCards: [card('a')],
  };

  it('is stored and read back as one more list, in order', () => {
    const log: ReviewLogEntry[] = [];
    applyRating(log, base.reviewCards[0], 'good', T0);
    applyRating(log, base.reviewCards[0], 'again', T0 + MIN);
    const back = storedSnapshot(entriesOf({ ...base, reviewLog: log }))!;
    expect(back.reviewLog).toEqual(log);
  });

  it('a save after a rating writes only the last chunk of the log, with its entry; the undo takes it out again', () => {
    const c = card('a');
    const collection = { user: base.user!, projects: [], notes: [], inboxItems: [], reviewCards: [c], reviewLog: [] as ReviewLogEntry[] };
    for (let i = 0; i < 3; i++) applyRating(collection.reviewLog, c, 'good', T0 + i * MIN);
    const tracker = new RecordTracker({ records: 2, chars: 1 << 20 });
    tracker.committedAs(tracker.changes(collection, true));
    const earlier = collection.reviewLog.slice();
    const logChunks = (puts: [string, string][]) => puts.filter(([k]) => k.startsWith('k/l/')).map(([, text]) => JSON.parse(text));
    const undo = applyRating(collection.reviewLog, c, 'again', T0 + 9 * MIN);
    tracker.mark(c);
    const rated = tracker.changes(collection);
    // chunks of two: the first two entries stay where they are, the order of chunks too
    expect(logChunks(rated.puts)).toEqual([[earlier[2], undo.entry]]);
    expect(rated.puts.some(([k]) => k === 'o/l')).toBe(false);
    tracker.committedAs(rated);
    undoRating(collection.reviewLog, undo);
    tracker.mark(c);
    const undone = tracker.changes(collection);
    expect(logChunks(undone.puts)).toEqual([[earlier[2]]]);
    expect(undone.deletes).toEqual([]);
  });

  it('reads as empty in a collection stored before it existed', () => {
    const entries = entriesOf(base);
    for (const key of [...entries.keys()]) if (key.startsWith('o/l') || key.startsWith('k/l/')) entries.delete(key);
    expect(storedSnapshot(entries)!.reviewLog).toEqual([]);
  });
});
