import { tr } from '../i18n';
import { invoke, isDesktopApp } from '../host/bridge';
import { failureText, ocrDefaultTitle, progressText, textToParagraphHtml } from './text';
import { webOcrImage } from './web-engine';
import { accurateOcrImage } from './accurate/client';
import { getOcrEngine } from './engine-choice';
import type { OcrProgress } from './text';

export type OcrTone = 'info' | 'success';

/** Material for the inbox's edit stage. */
export interface StageMaterial {
  source: 'manual' | 'web' | 'markdown';
  label: string;
  title: string;
  /** HTML */
  body: string;
  url?: string;
}

/** The inbox screen's side of a recognition. */
export interface OcrHooks {
  openStage(material: StageMaterial): void;
  notify(message: string, tone?: OcrTone): void;
  setProgress(text: string): void;
}

/** Stage material for recognised text under the given source label. */
export function ocrMaterial(text: string, labelKey: 'capture.stage.source.imageOcr' | 'capture.stage.source.screenshot'): StageMaterial {
  return { source: 'manual', label: tr(labelKey), title: ocrDefaultTitle(), body: textToParagraphHtml(text) };
}

function deliver(text: string, hooks: OcrHooks): void {
  if (!text) {
    hooks.notify(tr('inbox.ocrEmpty'));
    return;
  }
  hooks.openStage(ocrMaterial(text, 'capture.stage.source.imageOcr'));
  hooks.notify(tr('inbox.ocrDone'));
}

/** Whether the chosen engine is the host's: the fast engine inside the desktop app. */
function hostEngine(): boolean {
  return isDesktopApp() && getOcrEngine() === 'fast';
}

/**
 * The text of a picture with the chosen engine: the host's `ocr_image`, or an
 * engine in the page (accurate, or Tesseract in a browser) that reports its
 * loading through `progress`. Failures reject with the engine's own text.
 */
export async function readImageText(image: string, progress?: (p: OcrProgress) => void): Promise<string> {
  if (hostEngine()) return String((await invoke('ocr_image', { image })) ?? '').trim();
  if (getOcrEngine() === 'accurate') return accurateOcrImage(image, progress);
  return webOcrImage(image, progress);
}

/**
 * Recognises an image and opens the text in the edit stage. With the host's
 * engine a failure of `ocr_image` rejects, for the image source to report; an
 * engine in the page reports its own failures.
 */
export async function recognizeImageText(image: string, hooks: OcrHooks): Promise<void> {
  if (hostEngine()) {
    const result = await invoke('ocr_image', { image });
    deliver(String(result ?? '').trim(), hooks);
    return;
  }
  hooks.setProgress(tr('ocr.progress.starting'));
  try {
    const text = await readImageText(image, (p) => hooks.setProgress(progressText(p)));
    deliver(text, hooks);
  } catch (error) {
    hooks.notify(tr('capture.ocr.failedMsg', { msg: failureText(error, tr('capture.ocr.fail')) }));
  } finally {
    hooks.setProgress('');
  }
}
