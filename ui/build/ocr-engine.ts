import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import type { Plugin } from 'vite';
import { OCR_CORE_DIR, OCR_ENGINE_DIR, OCR_LANG_DIR, OCR_LANGS, OCR_WORKER_FILE } from '../src/lib/ocr/engine-files';

// The in-page OCR engine is served from our own build: its worker script and
// wasm cores from the npm packages, the trained data from Debian's packages.
// Only the neural-network cores are copied, since the engine runs in that mode.
export const TESSDATA_DIR = process.env.VESKORA_TESSDATA_DIR || '/usr/share/tesseract-ocr/5/tessdata';
const CORE_FILES = ['tesseract-core-relaxedsimd-lstm.wasm.js', 'tesseract-core-simd-lstm.wasm.js', 'tesseract-core-lstm.wasm.js'];
const DEBIAN_PACKAGE: Record<string, string> = { chi_sim: 'tesseract-ocr-chi-sim', eng: 'tesseract-ocr-eng' };

export interface EngineFile {
  /** path inside the build */
  path: string;
  /** where it is copied from */
  from: string;
}

export function ocrEngineFiles(tessdata: string = TESSDATA_DIR): { files: EngineFile[]; missing: string[] } {
  const require = createRequire(import.meta.url);
  const workerDir = join(dirname(require.resolve('tesseract.js/package.json')), 'dist');
  const coreDir = dirname(require.resolve('tesseract.js-core/package.json'));
  const files: EngineFile[] = [
    { path: `${OCR_ENGINE_DIR}/${OCR_WORKER_FILE}`, from: join(workerDir, OCR_WORKER_FILE) },
    ...CORE_FILES.map((f) => ({ path: `${OCR_ENGINE_DIR}/${OCR_CORE_DIR}/${f}`, from: join(coreDir, f) })),
    ...OCR_LANGS.map((l) => ({ path: `${OCR_ENGINE_DIR}/${OCR_LANG_DIR}/${l}.traineddata`, from: join(tessdata, `${l}.traineddata`) })),
  ];
  const missing = OCR_LANGS.filter((l) => !existsSync(join(tessdata, `${l}.traineddata`))).map(
    (l) => `${join(tessdata, `${l}.traineddata`)} (Debian package ${DEBIAN_PACKAGE[l]})`,
  );
  return { files, missing };
}

export function ocrEnginePlugin(): Plugin {
  return {
    name: 'veskora-ocr-engine',
    apply: 'build',
    generateBundle() {
      const { files, missing } = ocrEngineFiles();
      if (missing.length > 0) {
        this.error(
          `The in-page OCR engine needs trained data that is not installed:\n  ${missing.join('\n  ')}\n` +
            'Install it with: sudo apt-get install tesseract-ocr-chi-sim tesseract-ocr-eng ' +
            '(or point VESKORA_TESSDATA_DIR at a folder holding chi_sim.traineddata and eng.traineddata).',
        );
      }
      for (const f of files) this.emitFile({ type: 'asset', fileName: f.path, source: readFileSync(f.from) });
    },
  };
}
