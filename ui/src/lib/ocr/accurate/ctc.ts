/**
 * Greedy CTC decoding of the recogniser's output. Class 0 is the blank, class
 * i (1…n) is the i-th dictionary entry, and the class after the dictionary is
 * the space the model was trained with.
 */
export interface Decoded {
  text: string;
  /** mean probability of the kept characters; 0 when none was kept */
  score: number;
}

/** Class labels for a dictionary file: blank, its lines, then a space. */
export function classLabels(dictionary: string): string[] {
  const lines = dictionary.split(/\r?\n/);
  // the file ends with a line break, which is no entry
  if (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  return ['', ...lines, ' '];
}

// The recogniser learnt mostly Chinese, where words have no blanks between
// them, and often lets the blank between two Latin words lose by a little:
// a space this likely between two Latin characters is kept.
export const SPACE_HINT = 0.1;

// Letters, digits and the punctuation around them in Latin text.
function isLatin(c: string | undefined): boolean {
  return c !== undefined && c > ' ' && c <= '~';
}

/**
 * Decodes one line from `probs`, laid out as `steps` rows of `labels.length`
 * class probabilities starting at `offset`: the best class per step, repeats
 * collapsed, blanks dropped, and a space put between Latin characters where
 * the steps between them gave it a fair chance.
 */
export function ctcDecode(probs: ArrayLike<number>, steps: number, labels: readonly string[], offset = 0): Decoded {
  const classes = labels.length;
  const space = labels[classes - 1] === ' ' ? classes - 1 : -1;
  let text = '';
  let sum = 0;
  let kept = 0;
  let previous = -1;
  // the strongest hint of a space since the last kept character
  let spaceHint = 0;
  for (let t = 0; t < steps; t++) {
    const row = offset + t * classes;
    let best = 0;
    let bestP = probs[row];
    for (let c = 1; c < classes; c++) {
      const p = probs[row + c];
      if (p > bestP) {
        bestP = p;
        best = c;
      }
    }
    if (best !== 0 && best !== previous) {
      const c = labels[best];
      if (spaceHint >= SPACE_HINT && best !== space && isLatin(c) && isLatin(text[text.length - 1])) text += ' ';
      text += c;
      sum += bestP;
      kept++;
      spaceHint = 0;
    }
    // only blank steps between two characters hint at a gap
    if (space >= 0 && best === 0) spaceHint = Math.max(spaceHint, probs[row + space]);
    previous = best;
  }
  return { text, score: kept ? sum / kept : 0 };
}
