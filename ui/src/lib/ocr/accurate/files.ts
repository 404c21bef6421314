/**
 * Where the accurate engine's models and dictionary live: in our own build
 * (copied there by build/ocr-models.ts), embedded in the desktop app as well,
 * never fetched from another host. The folder carries the models' version, so
 * a browser cache never mixes two sets.
 */
export const ACCURATE_DIR = 'ocr/ppocr-v4';
export const DETECTION_MODEL = 'det.onnx';
export const RECOGNITION_MODEL = 'rec.onnx';
export const DICTIONARY = 'keys.txt';

/** Files as the npm package ships them, by their name in our build. */
export const PACKAGE_FILES: Record<string, string> = {
  [DETECTION_MODEL]: 'assets/ch_PP-OCRv4_det_infer.onnx',
  [RECOGNITION_MODEL]: 'assets/ch_PP-OCRv4_rec_infer.onnx',
  [DICTIONARY]: 'assets/ppocr_keys_v1.txt',
};

export function accurateFileUrl(file: string, base: string): string {
  return new URL(`${ACCURATE_DIR}/${file}`, base).href;
}
