// Pure geometry of the capture screen: the dragged rectangle, when it is
// usable, where the toolbar goes, and which picture pixels a crop covers.

export interface Selection {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
}

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Smallest usable side, exclusive: 9 × 9 is usable, 8 × 100 is not. */
export const MIN_SIDE = 8;
export const TOOLBAR_GAP = 12;
export const TOOLBAR_WIDTH_ROOM = 240;
export const TOOLBAR_HEIGHT_ROOM = 60;

export function normalize(s: Selection): Rect {
  return {
    left: Math.min(s.x1, s.x2),
    top: Math.min(s.y1, s.y2),
    width: Math.abs(s.x2 - s.x1),
    height: Math.abs(s.y2 - s.y1),
  };
}

export function isUsable(r: Rect | null): r is Rect {
  return r !== null && r.width > MIN_SIDE && r.height > MIN_SIDE;
}

/** Under the rectangle, pulled back inside the window near the right and bottom edges. */
export function toolbarPosition(r: Rect, innerWidth: number, innerHeight: number): { left: number; top: number } {
  return {
    left: Math.min(Math.max(r.left, TOOLBAR_GAP), innerWidth - TOOLBAR_WIDTH_ROOM),
    top: Math.min(r.top + r.height + TOOLBAR_GAP, innerHeight - TOOLBAR_HEIGHT_ROOM),
  };
}

export interface Crop {
  sx: number;
  sy: number;
  sw: number;
  sh: number;
  canvasWidth: number;
  canvasHeight: number;
}

/**
 * The picture's pixels under a rectangle of the displayed image. The picture
 * is stretched to the window, so one CSS pixel covers natural/displayed
 * picture pixels per axis: the crop keeps the full device resolution.
 */
export function cropFor(
  r: Rect,
  shown: { left: number; top: number; width: number; height: number },
  natural: { width: number; height: number },
): Crop {
  const scaleX = natural.width / shown.width;
  const scaleY = natural.height / shown.height;
  const sw = r.width * scaleX;
  const sh = r.height * scaleY;
  return {
    sx: (r.left - shown.left) * scaleX,
    sy: (r.top - shown.top) * scaleY,
    sw,
    sh,
    canvasWidth: Math.max(1, Math.round(sw)),
    canvasHeight: Math.max(1, Math.round(sh)),
  };
}
