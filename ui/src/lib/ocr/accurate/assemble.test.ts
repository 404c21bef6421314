import { describe, expect, it } from 'vitest';
import { assembleLines, assemblePieces, removeCjkSpaces, type Piece } from '../assemble';

const piece = (x0: number, y0: number, x1: number, y1: number, text: string): Piece => ({ x0, y0, x1, y1, text });

describe('blanks between Chinese characters', () => {
  it.each([
    ['between ideographs', '你 好 ， 世 界', '你好，世界'],
    ['next to Latin words they stay', '你 好 OCR 测 试', '你好 OCR 测试'],
    ['between Latin letters', 'a b', 'a b'],
    ['at the very start and end', ' 中 ', ' 中 '],
    ['ideographic full stop and extension A', '。 㐀 一', '。㐀一'],
    ['two blanks in a row stay, neither has CJK on both sides', '中  文', '中  文'],
    ['astral characters are one character', '𠀀 中', '𠀀 中'],
  ])('%s', (_n, text, out) => expect(removeCjkSpaces(text)).toBe(out));
});

describe('lines as the host hands them over', () => {
  it.each([
    ['joined with line feeds and trimmed', ['  first', 'second  '], 'first\nsecond'],
    ['CR LF becomes LF', ['a\r', 'b'], 'a\nb'],
    ['the CJK rule runs across the whole text', ['中 文', 'x y'], '中文\nx y'],
    ['no lines', [], ''],
  ])('%s', (_n, lines, out) => expect(assembleLines(lines)).toBe(out));
});

describe('reading order of recognised pieces', () => {
  it.each([
    [
      'pieces on one line run left to right whatever order they came in',
      [piece(200, 12, 300, 30, '世界'), piece(10, 10, 120, 30, '你好')],
      '你好世界',
    ],
    [
      'lines run top to bottom',
      [piece(10, 60, 200, 80, 'third'), piece(10, 10, 200, 30, 'first'), piece(10, 35, 200, 55, 'second')],
      'first\nsecond\nthird',
    ],
    [
      'a slightly lower piece still belongs to its line',
      [piece(10, 10, 100, 30, 'Hello'), piece(110, 16, 200, 36, 'world'), piece(10, 50, 100, 70, 'next')],
      'Hello world\nnext',
    ],
    [
      'two columns side by side read across, line by line',
      [piece(300, 10, 400, 30, 'B1'), piece(10, 40, 100, 60, 'A2'), piece(10, 10, 100, 30, 'A1'), piece(300, 40, 400, 60, 'B2')],
      'A1 B1\nA2 B2',
    ],
    ['empty pieces are left out', [piece(0, 0, 10, 10, '  '), piece(0, 20, 10, 30, 'x')], 'x'],
  ])('%s', (_n, pieces, out) => expect(assemblePieces(pieces)).toBe(out));
});
