/**
 * Recognised pieces of text put into lines with the rules the desktop host
 * applies to its own engine's output, so both engines hand over the same
 * shape of text: reading order, no blanks between Chinese characters, "\n"
 * line endings.
 */

export interface Piece {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
  text: string;
}

// Half- and full-width forms, CJK symbols and punctuation, extension A and
// the unified ideographs.
function isCjk(c: number): boolean {
  return (c >= 0xff00 && c <= 0xffef) || (c >= 0x3000 && c <= 0x303f) || (c >= 0x3400 && c <= 0x4dbf) || (c >= 0x4e00 && c <= 0x9fff);
}

/** Drops each U+0020 that is neither first nor last and sits between two CJK characters or full-width forms. */
export function removeCjkSpaces(text: string): string {
  const chars = Array.from(text);
  let out = '';
  for (let i = 0; i < chars.length; i++) {
    const drop =
      chars[i] === ' ' && i > 0 && i + 1 < chars.length && isCjk(chars[i - 1].codePointAt(0)!) && isCjk(chars[i + 1].codePointAt(0)!);
    if (!drop) out += chars[i];
  }
  return out;
}

/** Lines joined with "\n" and trimmed, blanks between CJK characters removed, "\r\n" made "\n". */
export function assembleLines(lines: readonly string[]): string {
  return removeCjkSpaces(lines.map((l) => l + '\n').join('').trim()).replace(/\r\n/g, '\n');
}

/**
 * Pieces in reading order: a piece joins a line when its vertical middle lies
 * within the line's band, lines run top to bottom, pieces in a line left to
 * right, joined by a blank.
 */
export function piecesToLines(pieces: readonly Piece[]): string[] {
  const sorted = pieces.filter((p) => p.text.trim() !== '').sort((a, b) => a.y0 + a.y1 - (b.y0 + b.y1) || a.x0 - b.x0);
  const lines: { y0: number; y1: number; pieces: Piece[] }[] = [];
  for (const p of sorted) {
    const middle = (p.y0 + p.y1) / 2;
    const line = lines.find((l) => middle >= l.y0 && middle <= l.y1 && overlapsEnough(l, p));
    if (line) {
      line.pieces.push(p);
    } else {
      lines.push({ y0: p.y0, y1: p.y1, pieces: [p] });
    }
  }
  lines.sort((a, b) => a.y0 + a.y1 - (b.y0 + b.y1));
  return lines.map((l) =>
    l.pieces
      .sort((a, b) => a.x0 - b.x0)
      .map((p) => p.text.trim())
      .join(' '),
  );
}

// A tall piece (a heading beside body text) does not swallow a short line it merely spans.
function overlapsEnough(line: { y0: number; y1: number }, p: Piece): boolean {
  const overlap = Math.min(line.y1, p.y1) - Math.max(line.y0, p.y0);
  return overlap >= 0.5 * Math.min(line.y1 - line.y0, p.y1 - p.y0);
}

/** The text of recognised pieces as the host would hand it over. */
export function assemblePieces(pieces: readonly Piece[]): string {
  return assembleLines(piecesToLines(pieces));
}
