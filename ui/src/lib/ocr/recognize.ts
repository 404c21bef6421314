import { tr } from '../i18n';
import { invoke, isDesktopApp } from '../host/bridge';
import { failureText, ocrDefaultTitle, progressText, textToParagraphHtml } from './text';
import { webOcrImage } from './web-engine';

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

/**
 * Recognises an image and opens the text in the edit stage. Inside the desktop
 * host a failure of `ocr_image` rejects, for the image source to report; the
 * in-page engine reports its own failures.
 */
export async function recognizeImageText(image: string, hooks: OcrHooks): Promise<void> {
  if (isDesktopApp()) {
    const result = await invoke('ocr_image', { image });
    deliver(String(result ?? '').trim(), hooks);
    return;
  }
  hooks.setProgress(tr('ocr.progress.starting'));
  try {
    const text = await webOcrImage(image, (p) => hooks.setProgress(progressText(p)));
    deliver(text, hooks);
  } catch (error) {
    hooks.notify(tr('capture.ocr.failedMsg', { msg: failureText(error, tr('capture.ocr.fail')) }));
  } finally {
    hooks.setProgress('');
  }
}
