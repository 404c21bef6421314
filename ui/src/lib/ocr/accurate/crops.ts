/**
 * The recogniser's side: each text box becomes a crop 48 pixels high, and
 * crops of similar width run together in one batch padded to the widest.
 */
import type { Box } from './boxes';

export const REC_HEIGHT = 48;
// A line longer than this many heights is squeezed to it: it bounds the
// memory of one crop and the model reads such lines well enough.
export const MAX_REC_RATIO = 80;
// Pixels (width × height summed over a batch, before padding) per run: about
// two full lines of a paragraph, so that the engine and its helper, reading
// from the two ends, meet with little left for one of them alone.
const BATCH_PIXELS = REC_HEIGHT * REC_HEIGHT * 48;
const BATCH_LINES = 16;

/** The width a box is drawn at, 48 pixels high, its aspect kept up to the limit. */
export function recWidth(box: Box): number {
  const w = box.x1 - box.x0;
  const h = Math.max(1, box.y1 - box.y0);
  return Math.max(REC_HEIGHT / 4, Math.min(REC_HEIGHT * MAX_REC_RATIO, Math.ceil((REC_HEIGHT * w) / h)));
}

export interface Batch {
  /** indices into the box list */
  members: number[];
  /** the padded width of the batch's input */
  width: number;
}

/**
 * Batches in order of width, so that padding stays small: a batch closes at
 * the line limit, at the pixel budget, or when the next crop is more than a
 * quarter wider than its first.
 */
export function recBatches(widths: readonly number[]): Batch[] {
  const order = widths.map((_, i) => i).sort((a, b) => widths[a] - widths[b]);
  const batches: Batch[] = [];
  let current: Batch | null = null;
  let pixels = 0;
  for (const i of order) {
    const w = widths[i];
    const fits =
      current &&
      current.members.length < BATCH_LINES &&
      w <= 1.25 * widths[current.members[0]] &&
      (pixels + w * REC_HEIGHT) <= BATCH_PIXELS;
    if (!current || !fits) {
      current = { members: [], width: 0 };
      batches.push(current);
      pixels = 0;
    }
    current.members.push(i);
    current.width = Math.max(current.width, w);
    pixels += w * REC_HEIGHT;
  }
  return batches;
}
