import { describe, expect, it } from 'vitest';
import { classLabels, ctcDecode, SPACE_HINT } from './ctc';

const labels = classLabels('中\n文\nA\n');

// One step per entry: the index of the class that wins it (probability 0.9).
function steps(winners: number[]): Float32Array {
  const probs = new Float32Array(winners.length * labels.length).fill(0.1 / (labels.length - 1));
  winners.forEach((w, t) => (probs[t * labels.length + w] = 0.9));
  return probs;
}

describe('CTC decoding', () => {
  it('maps the dictionary after the blank and adds the trained space last', () => {
    expect(labels).toEqual(['', '中', '文', 'A', ' ']);
    expect(classLabels('x\r\ny')).toEqual(['', 'x', 'y', ' ']);
  });

  it.each([
    ['repeats collapse', [1, 1, 1, 2, 2], '中文'],
    ['a blank splits a real double letter', [3, 0, 3], 'AA'],
    ['blanks alone give nothing', [0, 0, 0], ''],
    ['leading and trailing blanks drop', [0, 1, 0, 0, 2, 0], '中文'],
    ['the space class is kept', [3, 4, 1], 'A 中'],
    ['a repeat across a blank and back', [1, 0, 1, 1, 2, 0, 2], '中中文文'],
  ])('%s', (_name, winners, text) => {
    expect(ctcDecode(steps(winners), winners.length, labels).text).toBe(text);
  });

  describe('a space between Latin characters the recogniser nearly read', () => {
    const latin = classLabels('a\nb\n中\n文\n');
    const SPACE = latin.length - 1;
    // rows of [winner, space probability]; the winner gets 0.6 and the rest share what is left
    function rows(steps: [number, number][]): Float32Array {
      const probs = new Float32Array(steps.length * latin.length);
      steps.forEach(([w, space], t) => {
        const row = probs.subarray(t * latin.length, (t + 1) * latin.length);
        row.fill((0.4 - space) / (latin.length - 2));
        row[SPACE] = space;
        row[w] = 0.6;
      });
      return probs;
    }
    it.each([
      ['a likely space between two words is kept', [[1, 0], [0, 0.3], [2, 0]], 'a b'],
      ['an unlikely one is not', [[1, 0], [0, SPACE_HINT / 2], [2, 0]], 'ab'],
      ['at the threshold it is kept', [[1, 0], [0, SPACE_HINT], [2, 0]], 'a b'],
      ['a space read as such is not doubled', [[1, 0], [SPACE, 0], [0, 0.3], [2, 0]], 'a b'],
      ['no space between Chinese characters', [[3, 0], [0, 0.3], [4, 0]], '中文'],
      ['nor between Chinese and Latin', [[1, 0], [0, 0.3], [3, 0]], 'a中'],
      ['a hint before the first character adds nothing', [[0, 0.3], [1, 0]], 'a'],
      ['a hint on the step of a letter is no gap', [[1, 0.3], [2, 0]], 'ab'],
    ] as [string, [number, number][], string][])('%s', (_n, steps, text) => {
      expect(ctcDecode(rows(steps), steps.length, latin).text).toBe(text);
    });
  });

  it('scores the kept characters only, and reads a line at an offset in a batch', () => {
    const probs = steps([0, 0, 1, 0, 0, 2]);
    const second = ctcDecode(probs, 3, labels, 3 * labels.length);
    expect(second.text).toBe('文');
    expect(second.score).toBeCloseTo(0.9);
    expect(ctcDecode(steps([0, 0]), 2, labels).score).toBe(0);
  });
});
