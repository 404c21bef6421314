import { describe, expect, it } from 'vitest';
import { cropFor, isUsable, normalize, toolbarPosition } from './geometry';

describe('capture geometry', () => {
  it('normalises a drag in any direction to the same rectangle', () => {
    const down = normalize({ x1: 10, y1: 20, x2: 110, y2: 70 });
    expect(normalize({ x1: 110, y1: 70, x2: 10, y2: 20 })).toEqual(down);
    expect(normalize({ x1: 110, y1: 20, x2: 10, y2: 70 })).toEqual(down);
    expect(down).toEqual({ left: 10, top: 20, width: 100, height: 50 });
  });

  it.each([
    [0, 0, false],
    [8, 100, false],
    [100, 8, false],
    [8.5, 9, true],
    [9, 9, true],
  ])('a %s × %s rectangle usable: %s', (width, height, usable) => {
    expect(isUsable({ left: 0, top: 0, width, height })).toBe(usable);
  });

  it('has no usable rectangle before any drag', () => {
    expect(isUsable(null)).toBe(false);
  });

  it.each([
    ['in the open', { left: 300, top: 200, width: 100, height: 50 }, { left: 300, top: 262 }],
    ['at the left edge', { left: 0, top: 10, width: 50, height: 50 }, { left: 12, top: 72 }],
    ['near the right edge', { left: 1700, top: 10, width: 100, height: 50 }, { left: 1680, top: 72 }],
    ['near the bottom', { left: 300, top: 960, width: 100, height: 50 }, { left: 300, top: 1020 }],
    ['reaching lower than the toolbar room', { left: 300, top: 1000, width: 100, height: 70 }, { left: 300, top: 1020 }],
  ])('places the toolbar %s', (_name, rect, want) => {
    expect(toolbarPosition(rect, 1920, 1080)).toEqual(want);
  });

  it('crops at full device resolution on a 150 % display', () => {
    const crop = cropFor(
      { left: 100, top: 50, width: 100, height: 40 },
      { left: 0, top: 0, width: 1280, height: 720 },
      { width: 1920, height: 1080 },
    );
    expect(crop).toEqual({ sx: 150, sy: 75, sw: 150, sh: 60, canvasWidth: 150, canvasHeight: 60 });
  });

  it('keeps fractional sources and never makes an empty canvas', () => {
    const crop = cropFor({ left: 1, top: 1, width: 0.2, height: 3 }, { left: 0.5, top: 0, width: 3, height: 3 }, { width: 4, height: 4 });
    expect(crop.sx).toBeCloseTo(2 / 3);
    expect(crop.sw).toBeCloseTo(0.8 / 3);
    expect(crop.canvasWidth).toBe(1);
    expect(crop.canvasHeight).toBe(4);
  });
});
