export { fileToDataUrl } from './file';
export { recognizeImageText, ocrMaterial, type OcrHooks, type StageMaterial } from './recognize';
export { textToParagraphHtml, ocrDefaultTitle, progressText, failureText, type OcrProgress } from './text';
export { webOcrImage } from './web-engine';
