/**
 * The detector's side of the accurate engine: the size its input is brought
 * to, and text boxes read from the probability map it answers.
 */

export interface Box {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

export interface DetectionParams {
  /** a pixel is text above this probability */
  threshold: number;
  /** a region is kept when its mean probability reaches this */
  boxThreshold: number;
  /** how far a region is grown, as its area over its perimeter times this */
  unclipRatio: number;
  /** regions with a shorter side than this (in map pixels) are noise */
  minSize: number;
  maxCandidates: number;
}

// What the detector was trained with.
export const DETECTION_PARAMS: DetectionParams = {
  threshold: 0.3,
  boxThreshold: 0.6,
  unclipRatio: 1.5,
  minSize: 3,
  maxCandidates: 1000,
};

/**
 * The detector input for a picture: the longer side at most `limit`, both
 * sides rounded to multiples of 32 (the network downsamples five times).
 */
export function detectionSize(width: number, height: number, limit: number): { width: number; height: number } {
  const ratio = Math.max(width, height) > limit ? limit / Math.max(width, height) : 1;
  const round32 = (v: number) => Math.max(32, Math.round((v * ratio) / 32) * 32);
  return { width: round32(width), height: round32(height) };
}

/**
 * Text boxes from a `width` × `height` probability map, in the map's
 * pixels: each 8-connected region above the threshold, kept when its
 * bounding box scores high enough, grown as the detector's training
 * shrank the labels. Screen text is level, so boxes stay axis-aligned.
 */
export function boxesFromMap(prob: ArrayLike<number>, width: number, height: number, params: DetectionParams = DETECTION_PARAMS): Box[] {
  const label = new Int32Array(width * height);
  const stack = new Int32Array(width * height);
  const boxes: Box[] = [];
  let regions = 0;
  for (let start = 0; start < width * height; start++) {
    if (label[start] !== 0 || !(prob[start] > params.threshold)) continue;
    regions++;
    if (regions > params.maxCandidates) break;
    let x0 = width;
    let y0 = height;
    let x1 = -1;
    let y1 = -1;
    let top = 0;
    stack[top++] = start;
    label[start] = regions;
    while (top > 0) {
      const at = stack[--top];
      const x = at % width;
      const y = (at - x) / width;
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      if (y > y1) y1 = y;
      for (let dy = -1; dy <= 1; dy++) {
        const ny = y + dy;
        if (ny < 0 || ny >= height) continue;
        for (let dx = -1; dx <= 1; dx++) {
          const nx = x + dx;
          if (nx < 0 || nx >= width) continue;
          const n = ny * width + nx;
          if (label[n] === 0 && prob[n] > params.threshold) {
            label[n] = regions;
            stack[top++] = n;
          }
        }
      }
    }
    // sides measured between pixel centres, as a contour of the region would be
    const w = x1 - x0;
    const h = y1 - y0;
    if (Math.min(w, h) < params.minSize) continue;
    if (meanInside(prob, width, x0, y0, x1, y1) < params.boxThreshold) continue;
    const grow = (w * h * params.unclipRatio) / (2 * (w + h));
    if (Math.min(w, h) + 2 * grow < params.minSize + 2) continue;
    boxes.push({
      x0: Math.max(0, x0 - grow),
      y0: Math.max(0, y0 - grow),
      x1: Math.min(width, x1 + 1 + grow),
      y1: Math.min(height, y1 + 1 + grow),
    });
  }
  return boxes;
}

function meanInside(prob: ArrayLike<number>, width: number, x0: number, y0: number, x1: number, y1: number): number {
  let sum = 0;
  for (let y = y0; y <= y1; y++) for (let x = x0; x <= x1; x++) sum += prob[y * width + x];
  return sum / ((x1 - x0 + 1) * (y1 - y0 + 1));
}

/** A box from map pixels to picture pixels, rounded outwards and kept inside the picture. */
export function scaleBox(box: Box, sx: number, sy: number, width: number, height: number): Box {
  return {
    x0: Math.max(0, Math.floor(box.x0 * sx)),
    y0: Math.max(0, Math.floor(box.y0 * sy)),
    x1: Math.min(width, Math.ceil(box.x1 * sx)),
    y1: Math.min(height, Math.ceil(box.y1 * sy)),
  };
}
