import type { CardGroup } from '../../lib/store/operations';
import type { CardList } from './manage';

/** One line of the manage list: a group's header, or up to `columns` of its tiles. */
export type ListRow = { key: string; group: CardGroup; groupIndex: number } & ({ kind: 'head' } | { kind: 'tiles'; start: number; end: number });

export const ROW_ESTIMATE = { head: 56, tiles: 196 } as const;

/**
 * The rows of a list laid out in `columns`, as numbers: row objects are made
 * only for the rows drawn, since a list of 50,000 cards has some 30,000 rows
 * and a change should not pay for the ones out of view. Heights are filled in
 * as rows are drawn and measured.
 */
export class RowPlan {
  /** The header row of each listed group; the last entry is the row count. */
  readonly firstRow: Int32Array;
  /** Measured heights, NaN until a row has been drawn. */
  private readonly heights: Float64Array;
  private tops: Float64Array | null = null;

  constructor(
    readonly list: CardList,
    readonly columns: number,
  ) {
    const groups = list.groupCount;
    this.firstRow = new Int32Array(groups + 1);
    for (let p = 0; p < groups; p++) this.firstRow[p + 1] = this.firstRow[p] + 1 + Math.ceil(list.sizeOf(p) / columns);
    this.heights = new Float64Array(this.count).fill(NaN);
  }

  get count(): number {
    return this.firstRow[this.firstRow.length - 1];
  }

  /** The listed group row `r` belongs to. */
  groupAt(r: number): number {
    let lo = 0;
    let hi = this.list.groupCount - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.firstRow[mid] <= r) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }

  keyOf(r: number): string {
    const p = this.groupAt(r);
    const key = this.list.index.groupKeys[this.list.groupIds[p]];
    const line = r - this.firstRow[p] - 1;
    return line < 0 ? key + '\u0000h' : `${key}\u0000${line * this.columns}`;
  }

  row(r: number): ListRow {
    const p = this.groupAt(r);
    const group = this.list.group(p);
    const line = r - this.firstRow[p] - 1;
    if (line < 0) return { kind: 'head', key: group.key + '\u0000h', group, groupIndex: p };
    const start = line * this.columns;
    return { kind: 'tiles', key: `${group.key}\u0000${start}`, group, groupIndex: p, start, end: Math.min(group.cards.length, start + this.columns) };
  }

  isMeasured(r: number): boolean {
    return !Number.isNaN(this.heights[r]);
  }

  /** Records a drawn row's height; true when it changed. */
  measure(r: number, height: number): boolean {
    if (this.heights[r] === height) return false;
    this.heights[r] = height;
    this.tops = null;
    return true;
  }

  /** Top of each row and, at the end, the total height; rows not yet measured are estimated. */
  offsets(): Float64Array {
    return (this.tops ??= this.layOut());
  }

  private layOut(): Float64Array {
    const out = new Float64Array(this.count + 1);
    const { firstRow, heights } = this;
    let r = 0;
    for (let p = 0; p + 1 < firstRow.length; p++) {
      for (const end = firstRow[p + 1]; r < end; r++) {
        const h = heights[r];
        out[r + 1] = out[r] + (!Number.isNaN(h) ? h : r === firstRow[p] ? ROW_ESTIMATE.head : ROW_ESTIMATE.tiles);
      }
    }
    return out;
  }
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
