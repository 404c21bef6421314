export { fileToDataUrl } from './file';
export { readImageText, recognizeImageText, ocrMaterial, type OcrHooks, type StageMaterial } from './recognize';
export { textToParagraphHtml, ocrDefaultTitle, progressText, failureText, type OcrProgress } from './text';
export { webOcrImage } from './web-engine';
export { getOcrEngine, setOcrEngine, OCR_ENGINES, OCR_ENGINE_KEY, type OcrEngine } from './engine-choice';
