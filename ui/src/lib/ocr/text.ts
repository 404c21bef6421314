import { getLocale, tr } from '../i18n';

/** Plain text to paragraphs: one per non-blank line, escaped for HTML. */
export function textToParagraphHtml(text: string): string {
  return text
    .split(/\n+/)
    .map((line) => line.trim())
    .filter((line) => line !== '')
    .map((line) => '<p>' + line.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;') + '</p>')
    .join('');
}

/** "Screenshot · 02:05 PM" / "截图识别 · 14:05", in the local time. */
export function ocrDefaultTitle(now: Date = new Date()): string {
  const time = now.toLocaleTimeString(getLocale() === 'zh' ? 'zh-CN' : 'en-US', { hour: '2-digit', minute: '2-digit' });
  return tr('capture.ocrDefaultTitle', { time });
}

/** The engine's phases that have a text of our own; others show in the engine's words. */
const PHASES: Record<string, Parameters<typeof tr>[0]> = {
  'loading tesseract core': 'ocr.progress.core',
  'initializing tesseract': 'ocr.progress.init',
  'loading language traineddata': 'ocr.progress.lang',
  'initializing api': 'ocr.progress.api',
  'recognizing text': 'ocr.progress.recognizing',
  // the accurate engine
  'loading text models': 'ocr.progress.models',
};

export interface OcrProgress {
  status: string;
  progress: number;
}

export function progressText({ status, progress }: OcrProgress): string {
  const phase = Object.prototype.hasOwnProperty.call(PHASES, status) ? tr(PHASES[status]) : status;
  return progress > 0 ? `${phase} ${Math.round(100 * progress)}%` : phase;
}

/** A failure as the user reads it: host texts as they are, else the error's message. */
export function failureText(error: unknown, fallback: string): string {
  if (typeof error === 'string' && error) return error;
  if (error instanceof Error && error.message) return error.message;
  return fallback;
}
