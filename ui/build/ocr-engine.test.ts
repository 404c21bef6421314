import { existsSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { ocrEngineFiles, TESSDATA_DIR } from './ocr-engine';

describe('in-page OCR engine files', () => {
  it('names the missing trained data with the Debian package that brings it', () => {
    const { missing } = ocrEngineFiles('/nonexistent/tessdata');
    expect(missing).toEqual([
      '/nonexistent/tessdata/chi_sim.traineddata (Debian package tesseract-ocr-chi-sim)',
      '/nonexistent/tessdata/eng.traineddata (Debian package tesseract-ocr-eng)',
    ]);
  });

  it('copies the worker, the neural-network cores and both models from installed files into one web-only folder', () => {
    const { files, missing } = ocrEngineFiles(TESSDATA_DIR);
    expect(missing).toEqual([]);
    for (const f of files) {
      expect(existsSync(f.from), f.from).toBe(true);
      expect(f.path.startsWith('web-only/tesseract/')).toBe(true);
    }
    expect(files.map((f) => f.path.split('/').pop())).toEqual([
      'worker.min.js',
      'tesseract-core-relaxedsimd-lstm.wasm.js',
      'tesseract-core-simd-lstm.wasm.js',
      'tesseract-core-lstm.wasm.js',
      'chi_sim.traineddata',
      'eng.traineddata',
    ]);
  });
});
