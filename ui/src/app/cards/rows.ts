import type { CardGroup } from '../../lib/store/operations';

/**
 * One line of the manage list: a group's header, or up to `columns` of its
 * tiles. `height` is filled in once the row has been drawn and measured.
 */
export type ListRow = { key: string; group: CardGroup; groupIndex: number; height?: number } & (
  | { kind: 'head' }
  | { kind: 'tiles'; start: number; end: number }
);

export const ROW_ESTIMATE = { head: 56, tiles: 196 } as const;

export function buildRows(groups: readonly CardGroup[], columns: number): ListRow[] {
  const rows: ListRow[] = [];
  groups.forEach((group, groupIndex) => {
    rows.push({ kind: 'head', key: group.key + '\u0000h', group, groupIndex });
    for (let start = 0; start < group.cards.length; start += columns) {
      rows.push({ kind: 'tiles', key: `${group.key}\u0000${start}`, group, groupIndex, start, end: Math.min(group.cards.length, start + columns) });
    }
  });
  return rows;
}

/** Top of each row and, at the end, the total height. */
export function rowOffsets(rows: readonly ListRow[], heightOf: (row: ListRow) => number | undefined): Float64Array {
  const out = new Float64Array(rows.length + 1);
  for (let i = 0; i < rows.length; i++) out[i + 1] = out[i] + (heightOf(rows[i]) ?? ROW_ESTIMATE[rows[i].kind]);
  return out;
}

/** The rows [first, end) that overlap [low, high). */
export function rowsWithin(offsets: Float64Array, low: number, high: number): [number, number] {
  const n = offsets.length - 1;
  // first row whose bottom is below `low`
  let lo = 0;
  let hi = n;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (offsets[mid + 1] <= low) lo = mid + 1;
    else hi = mid;
  }
  let end = lo;
  while (end < n && offsets[end] < high) end++;
  return [lo, end];
}
