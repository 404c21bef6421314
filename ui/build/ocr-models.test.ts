import { existsSync, readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { ocrModelFiles } from './ocr-models';

describe('accurate OCR engine files', () => {
  it('copies both models and the dictionary from the installed package into one versioned folder', () => {
    const files = ocrModelFiles();
    expect(files.map((f) => f.path)).toEqual(['ocr/ppocr-v4/det.onnx', 'ocr/ppocr-v4/rec.onnx', 'ocr/ppocr-v4/keys.txt']);
    for (const f of files) expect(existsSync(f.from), f.from).toBe(true);
  });

  it('ships a dictionary whose size matches the recogniser output (blank + entries + space)', () => {
    const keys = readFileSync(ocrModelFiles()[2].from, 'utf8').split('\n').filter((l, i, all) => i < all.length - 1 || l !== '');
    // the recogniser answers 6625 classes per step
    expect(keys.length + 2).toBe(6625);
  });
});
