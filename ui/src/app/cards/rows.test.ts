import { describe, expect, it } from 'vitest';
import type { ReviewCard } from '../../lib/store/types';
import { CardIndex, DEFAULT_FILTERS, selectCards } from './manage';
import { RowPlan, rowsWithin } from './rows';

// `sizes` cards in note groups a, b, c…, listed in store order
function plan(sizes: number[], columns: number): RowPlan {
  const cards = sizes.flatMap((n, g) => Array.from({ length: n }, (_, i) => ({ id: `${g}-${i}`, noteId: String.fromCharCode(97 + g), noteTitle: '', type: 'question', question: '', answer: '', nextReviewDate: '' }) as ReviewCard));
  const index = new CardIndex(cards, () => null, () => new Map());
  return new RowPlan(selectCards(index, { ...DEFAULT_FILTERS, sort: 'old' }), columns);
}

describe('list rows', () => {
  it('gives each group a header and lines of up to `columns` tiles', () => {
    const p = plan([5, 1], 2);
    const rows = Array.from({ length: p.count }, (_, r) => p.row(r));
    expect(rows.map((r) => (r.kind === 'head' ? `${r.group.key}:h` : `${r.group.key}:${r.start}-${r.end}`))).toEqual(['a:h', 'a:0-2', 'a:2-4', 'a:4-5', 'b:h', 'b:0-1']);
    expect(rows.map((r) => r.groupIndex)).toEqual([0, 0, 0, 0, 1, 1]);
    expect(new Set(rows.map((r) => r.key)).size).toBe(rows.length);
    // the key a drawn row is checked against, made without building the row
    expect(rows.map((_, r) => p.keyOf(r))).toEqual(rows.map((r) => r.key));
  });

  // rows 10, 20, 30, 40 high: tops 0, 10, 30, 60, end 100
  const measured = plan([3], 1);
  [10, 20, 30, 40].forEach((h, r) => measured.measure(r, h));
  const offsets = measured.offsets();
  it.each([
    [0, 5, [0, 1]],
    [10, 30, [1, 2]],
    [29, 31, [1, 3]],
    [59, 60, [2, 3]],
    [60, 61, [3, 4]],
    [-500, 500, [0, 4]],
    [100, 200, [4, 4]],
  ])('the rows overlapping [%i, %i)', (low, high, range) => {
    expect([...offsets]).toEqual([0, 10, 30, 60, 100]);
    expect(rowsWithin(offsets, low, high)).toEqual(range);
  });

  it('estimates rows not yet measured, headers and tile lines apart, and lays out again once one is measured', () => {
    const p = plan([1, 4], 3);
    expect([...p.offsets()]).toEqual([0, 56, 56 + 196, 56 + 196 + 56, 56 + 196 + 56 + 196, 56 + 196 + 56 + 2 * 196]);
    expect(p.measure(2, 40)).toBe(true);
    expect(p.measure(2, 40)).toBe(false);
    expect([...p.offsets()]).toEqual([0, 56, 56 + 196, 56 + 196 + 40, 56 + 196 + 40 + 196, 56 + 196 + 40 + 2 * 196]);
  });
});
