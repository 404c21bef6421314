/**
 * Where the in-page engine's worker, wasm core and trained data live: in our
 * own web build (copied there by build/ocr-engine.ts), never on another host,
 * so recognition works offline and runs no code fetched from a third party.
 * The desktop build does not embed this folder: the host recognises natively.
 */
export const OCR_ENGINE_DIR = 'web-only/tesseract';
export const OCR_WORKER_FILE = 'worker.min.js';
export const OCR_CORE_DIR = 'core';
export const OCR_LANG_DIR = 'lang';
export const OCR_LANGS = ['chi_sim', 'eng'] as const;

export function ocrEngineUrl(file: string, base: string = document.baseURI): string {
  return new URL(`${import.meta.env.BASE_URL}${OCR_ENGINE_DIR}/${file}`, base).href;
}
