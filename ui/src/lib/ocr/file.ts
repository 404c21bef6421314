import { tr } from '../i18n';

/** Reads a file or clipboard item whole as a data URL. */
export function fileToDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () =>
      typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error(tr('capture.ocr.readFail')));
    reader.onerror = () => reject(new Error(tr('capture.ocr.readFail')));
    reader.onabort = () => reject(new Error(tr('capture.ocr.readFail')));
    try {
      reader.readAsDataURL(file);
    } catch {
      reject(new Error(tr('capture.ocr.readFail')));
    }
  });
}
