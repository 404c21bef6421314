import type { Worker as EngineWorker } from 'tesseract.js';
import { OCR_CORE_DIR, OCR_LANG_DIR, OCR_LANGS, OCR_WORKER_FILE, ocrEngineUrl } from './engine-files';
import type { OcrProgress } from './text';

type ProgressCallback = (p: OcrProgress) => void;

// One worker for the life of the page, made at the first recognition. Calls
// never overlap (the inbox drops an image while one is being read), so one
// progress slot is enough.
let worker: Promise<EngineWorker> | null = null;
let onProgress: ProgressCallback | null = null;

async function createEngine(): Promise<EngineWorker> {
  // The engine's code loads only now, so the desktop app never fetches it.
  const { createWorker, OEM } = await import('tesseract.js');
  return createWorker(OCR_LANGS.join('+'), OEM.LSTM_ONLY, {
    workerPath: ocrEngineUrl(OCR_WORKER_FILE),
    corePath: ocrEngineUrl(OCR_CORE_DIR),
    langPath: ocrEngineUrl(OCR_LANG_DIR),
    // a same-origin worker script; the trained data is served as it ships
    workerBlobURL: false,
    gzip: false,
    cacheMethod: 'none',
    logger: (m: { status: string; progress: number }) => onProgress?.({ status: m.status, progress: m.progress }),
  });
}

function getWorker(): Promise<EngineWorker> {
  if (!worker) {
    worker = createEngine();
    // a failed start is not kept: the next image tries again
    worker.catch(() => {
      worker = null;
    });
  }
  return worker;
}

/** Recognises a data-URL image in the page; the text comes back trimmed. */
export async function webOcrImage(image: string, progress?: ProgressCallback): Promise<string> {
  onProgress = progress ?? null;
  try {
    const engine = await getWorker();
    const { data } = await engine.recognize(image);
    return (data?.text ?? '').trim();
  } finally {
    onProgress = null;
  }
}
