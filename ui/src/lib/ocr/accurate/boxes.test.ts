import { describe, expect, it } from 'vitest';
import { boxesFromMap, detectionSize, scaleBox, DETECTION_PARAMS } from './boxes';

// A probability map drawn from rows of characters: '#' is 0.9, '+' is 0.4, '.' is 0.
function map(rows: string[]): { prob: Float32Array; width: number; height: number } {
  const width = rows[0].length;
  const prob = new Float32Array(width * rows.length);
  rows.forEach((r, y) => [...r].forEach((c, x) => (prob[y * width + x] = c === '#' ? 0.9 : c === '+' ? 0.4 : 0)));
  return { prob, width, height: rows.length };
}

describe('detector input size', () => {
  it.each([
    ['small pictures keep their scale, rounded to 32', 300, 40, { width: 288, height: 32 }],
    ['the longer side is brought to the limit', 1920, 1080, { width: 960, height: 544 }],
    ['a tall picture is limited by its height', 500, 3000, { width: 160, height: 960 }],
    ['never below one block', 5, 5, { width: 32, height: 32 }],
    ['an extreme strip stays bounded', 100000, 1, { width: 960, height: 32 }],
  ])('%s', (_n, w, h, size) => expect(detectionSize(w, h, 960)).toEqual(size));
});

describe('boxes from the probability map', () => {
  it('finds each separate region, grown by area over perimeter', () => {
    const { prob, width, height } = map([
      '..............................',
      '..#########...................',
      '..#########.......#######.....',
      '..#########.......#######.....',
      '..#########.......#######.....',
      '..#########.......#######.....',
      '..................#######.....',
      '..............................',
    ]);
    const boxes = boxesFromMap(prob, width, height);
    expect(boxes).toHaveLength(2);
    // 8 × 4 between pixel centres: grown by 8·4·1.5 / 24 = 2 on every side
    expect(boxes[0]).toEqual({ x0: 0, y0: 0, x1: 13, y1: 8 });
    // 6 × 4: grown by 36 / 20, and the bottom stops at the map's edge
    expect(boxes[1].x0).toBeCloseTo(18 - 1.8);
    expect(boxes[1].x1).toBeCloseTo(25 + 1.8);
    expect(boxes[1].y1).toBe(8);
  });

  it.each([
    ['too thin a region is noise', ['..........', '.########.', '..........']],
    ['a region of weak pixels is dropped by its mean', ['.........', '.+++++++.', '.+++++++.', '.+++++++.', '.+++++++.', '.........']],
    ['an empty map', ['.....', '.....']],
  ])('%s', (_n, rows) => {
    const { prob, width, height } = map(rows);
    expect(boxesFromMap(prob, width, height, { ...DETECTION_PARAMS, threshold: 0.3 })).toEqual([]);
  });

  it('joins diagonal neighbours into one region', () => {
    const { prob, width, height } = map([
      '#####.....',
      '#####.....',
      '#####.....',
      '#####.....',
      '.....#####',
      '.....#####',
      '.....#####',
      '.....#####',
    ]);
    const boxes = boxesFromMap(prob, width, height, { ...DETECTION_PARAMS, boxThreshold: 0.3 });
    expect(boxes).toHaveLength(1);
  });

  it('stops at the candidate limit', () => {
    const row = '####.'.repeat(6);
    const { prob, width, height } = map([row, row, row, row, row]);
    expect(boxesFromMap(prob, width, height, { ...DETECTION_PARAMS, minSize: 2, maxCandidates: 4 })).toHaveLength(4);
  });

  it('scales a box to picture pixels outwards and inside the picture', () => {
    expect(scaleBox({ x0: 1.5, y0: -2, x1: 10.2, y1: 40 }, 2, 1.5, 20, 50)).toEqual({ x0: 3, y0: 0, x1: 20, y1: 50 });
  });
});
