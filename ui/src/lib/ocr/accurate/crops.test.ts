import { describe, expect, it } from 'vitest';
import { recBatches, recWidth, MAX_REC_RATIO, REC_HEIGHT } from './crops';

const box = (w: number, h: number) => ({ x0: 10, y0: 5, x1: 10 + w, y1: 5 + h });

describe('recogniser crop width', () => {
  it.each([
    ['keeps the aspect at 48 high', box(200, 24), 400],
    ['rounds up', box(101, 48), 101],
    ['a very long line is squeezed to the limit', box(100_000, 10), REC_HEIGHT * MAX_REC_RATIO],
    ['a sliver keeps a minimum width', box(1, 200), REC_HEIGHT / 4],
    ['a box without height counts as one pixel high', box(3, 0), 144],
  ])('%s', (_n, b, w) => expect(recWidth(b)).toBe(w));
});

describe('recogniser batches', () => {
  it('groups crops of similar width and pads each batch to its widest', () => {
    const batches = recBatches([300, 100, 310, 110, 900, 125, 126]);
    expect(batches).toEqual([
      { members: [1, 3, 5], width: 125 },
      { members: [6], width: 126 },
      { members: [0, 2], width: 310 },
      { members: [4], width: 900 },
    ]);
  });

  it.each([
    ['the line limit', Array(40).fill(100), 16],
    ['the pixel budget', Array(10).fill(700), 3],
  ])('closes a batch at %s', (_n, widths, most) => {
    const batches = recBatches(widths);
    expect(Math.max(...batches.map((b) => b.members.length))).toBe(most);
    expect(batches.flatMap((b) => b.members).sort((a, b) => a - b)).toEqual(widths.map((_, i) => i));
  });

  it('has nothing to run for no boxes', () => expect(recBatches([])).toEqual([]));
});
