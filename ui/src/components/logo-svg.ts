// The logo drawing as SVG markup, shared by the VeskoraLogo component and the
// page icon (which needs a standalone string, not a React tree).

const SQUARES = [
  { at: 20, angle: -8, centre: 52, opacity: 0.25 },
  { at: 30, angle: 3, centre: 64, opacity: 0.5 },
  { at: 40, angle: 10, centre: 76, opacity: 1 },
] as const;

const LINES = [
  { y: 54, width: 40, opacity: 0.55 },
  { y: 63, width: 28, opacity: 0.35 },
  { y: 72, width: 44, opacity: 0.35 },
  { y: 81, width: 22, opacity: 0.55 },
] as const;

const DOTS = [
  { cx: 96, cy: 26, opacity: 0.9 },
  { cx: 26, cy: 96, opacity: 0.6 },
] as const;

/** Inner markup on the 128 × 128 grid; `ink` fills the shapes, `paper` the text lines. */
export function logoMarkup(ink: string, paper: string): string {
  const squares = SQUARES.map(
    (s) =>
      `<rect x="${s.at}" y="${s.at}" width="68" height="68" rx="10" fill="${ink}" opacity="${s.opacity}" transform="rotate(${s.angle} ${s.centre} ${s.centre})"/>`,
  ).join('');
  // The lines sit on the front square, so they turn with it.
  const lines = LINES.map(
    (l) => `<rect x="50" y="${l.y}" width="${l.width}" height="3" rx="1.5" fill="${paper}" opacity="${l.opacity}"/>`,
  ).join('');
  const dots = DOTS.map((d) => `<circle cx="${d.cx}" cy="${d.cy}" r="4" fill="${ink}" opacity="${d.opacity}"/>`).join('');
  return `${squares}<g transform="rotate(10 76 76)">${lines}</g>${dots}`;
}

export function logoSvg(ink: string, paper: string, size = 22): string {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 128 128">${logoMarkup(ink, paper)}</svg>`;
}

export function logoDataUrl(colour: string): string {
  return `data:image/svg+xml,${encodeURIComponent(logoSvg(colour, '#ffffff', 128))}`;
}
