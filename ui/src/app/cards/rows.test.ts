import { describe, expect, it } from 'vitest';
import type { CardGroup } from '../../lib/store/operations';
import type { ReviewCard } from '../../lib/store/types';
import { buildRows, rowOffsets, rowsWithin } from './rows';

const group = (key: string, n: number): CardGroup => ({ key, noteId: key, noteTitle: key, isIndependent: false, cards: Array.from({ length: n }, (_, i) => ({ id: `${key}${i}` }) as ReviewCard) });

describe('list rows', () => {
  it('gives each group a header and lines of up to `columns` tiles', () => {
    const rows = buildRows([group('a', 5), group('b', 1)], 2);
    expect(rows.map((r) => (r.kind === 'head' ? `${r.group.key}:h` : `${r.group.key}:${r.start}-${r.end}`))).toEqual(['a:h', 'a:0-2', 'a:2-4', 'a:4-5', 'b:h', 'b:0-1']);
    expect(new Set(rows.map((r) => r.key)).size).toBe(rows.length);
  });

  // rows 10, 20, 30, 40 high: tops 0, 10, 30, 60, end 100
  const offsets = rowOffsets(buildRows([group('a', 3)], 1), (r) => (r.kind === 'head' ? 10 : 20 + 10 * r.start));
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

  it('estimates rows not yet measured', () => {
    expect([...rowOffsets(buildRows([group('a', 1)], 3), () => undefined)]).toEqual([0, 56, 56 + 196]);
  });
});
