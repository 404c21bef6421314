import { getLocale } from '../i18n';

/**
 * Which OCR engine reads pictures: "accurate" runs the line detector and
 * recogniser in the page (in the browser and in the desktop app alike);
 * "fast" is the in-page Tesseract in a browser and the host's own engine in
 * the desktop app.
 */
export type OcrEngine = 'accurate' | 'fast';

export const OCR_ENGINE_KEY = 'veskora-ocr-engine';
export const OCR_ENGINES: readonly OcrEngine[] = ['accurate', 'fast'];

// Where storage is refused (private mode) the choice lasts for the page.
let unsaved: OcrEngine | null = null;

function stored(): string | null {
  try {
    return localStorage.getItem(OCR_ENGINE_KEY) ?? unsaved;
  } catch {
    return unsaved;
  }
}

/** The chosen engine; without a choice, accurate for a Chinese interface (its text reads far better) and fast otherwise. */
export function getOcrEngine(): OcrEngine {
  const value = stored();
  if (value === 'accurate' || value === 'fast') return value;
  return getLocale() === 'zh' ? 'accurate' : 'fast';
}

export function setOcrEngine(engine: OcrEngine): void {
  unsaved = engine;
  try {
    localStorage.setItem(OCR_ENGINE_KEY, engine);
  } catch {}
}
