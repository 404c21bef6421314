/**
 * The recogniser tells a full-width parenthesis from a half-width one by its
 * shape alone, and the two differ little: it reads one half of a pair in one
 * width and the other half in the other. A pair is written in one width, so
 * where its halves disagree the text around them decides: full-width beside
 * or inside Chinese text, half-width otherwise.
 */

const OPEN: Record<string, 'half' | 'full'> = { '(': 'half', '（': 'full' };
const CLOSE: Record<string, 'half' | 'full'> = { ')': 'half', '）': 'full' };
const FORMS = { half: ['(', ')'], full: ['（', '）'] } as const;

// Ideographs (extension A and the unified block), CJK punctuation, kana and full-width forms.
function isChinese(c: string | undefined): boolean {
  if (c === undefined) return false;
  const p = c.codePointAt(0)!;
  return (p >= 0x3000 && p <= 0x30ff) || (p >= 0x3400 && p <= 0x4dbf) || (p >= 0x4e00 && p <= 0x9fff) || (p >= 0xff01 && p <= 0xff5e);
}

// The nearest character before or after `at` that is not a blank.
function neighbour(chars: readonly string[], at: number, step: 1 | -1): string | undefined {
  let i = at + step;
  while (chars[i] === ' ') i += step;
  return chars[i];
}

/** Gives each parenthesis pair whose halves were read in different widths one width. */
export function matchBracketWidths(text: string): string {
  const chars = Array.from(text);
  const open: number[] = [];
  for (let i = 0; i < chars.length; i++) {
    if (OPEN[chars[i]]) {
      open.push(i);
      continue;
    }
    const closeWidth = CLOSE[chars[i]];
    if (!closeWidth || open.length === 0) continue;
    const at = open.pop()!;
    if (OPEN[chars[at]] === closeWidth) continue;
    const around = [neighbour(chars, at, -1), neighbour(chars, i, 1), ...chars.slice(at + 1, i)];
    const [o, c] = FORMS[around.some(isChinese) ? 'full' : 'half'];
    chars[at] = o;
    chars[i] = c;
  }
  return chars.join('');
}
