/**
 * The page's side of the accurate engine: one worker for the life of the
 * page, made at the first recognition, so the models load once.
 */
import type { OcrProgress } from '../text';
import type { RecognizeRequest, WorkerReply } from './protocol';

type Pending = { resolve(text: string): void; reject(error: Error): void; progress?: (p: OcrProgress) => void };

let worker: Worker | null = null;
let nextId = 1;
const pending = new Map<number, Pending>();

function failAll(message: string): void {
  for (const p of pending.values()) p.reject(new Error(message));
  pending.clear();
}

function getWorker(): Worker {
  if (worker) return worker;
  const w = new Worker(new URL('./worker.ts', import.meta.url), { type: 'module', name: 'veskora-ocr' });
  w.onmessage = (event: MessageEvent<WorkerReply>) => {
    const reply = event.data;
    const p = pending.get(reply.id);
    if (!p) return;
    if (reply.type === 'progress') {
      p.progress?.({ status: reply.status, progress: reply.progress });
      return;
    }
    pending.delete(reply.id);
    if (reply.type === 'done') p.resolve(reply.text);
    else p.reject(new Error(reply.message));
  };
  w.onerror = (event) => {
    // a worker that cannot start is not kept: the next picture makes a new one
    event.preventDefault();
    w.terminate();
    if (worker === w) worker = null;
    failAll(event.message || 'the text recognition worker stopped');
  };
  worker = w;
  return w;
}

function buildBase(): string {
  return new URL(import.meta.env.BASE_URL, document.baseURI).href;
}

/**
 * Starts the worker and its model load while the user is still choosing a
 * picture, so that the first one does not wait for all of it.
 */
export function warmAccurateEngine(): void {
  if (typeof Worker === 'undefined') return;
  const request: RecognizeRequest = { id: 0, image: '', base: buildBase(), warm: true };
  getWorker().postMessage(request);
}

/** Recognises a data-URL picture with the accurate engine; the text comes back assembled and trimmed. */
export function accurateOcrImage(image: string, progress?: (p: OcrProgress) => void): Promise<string> {
  return new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve: (t) => resolve(t.trim()), reject, progress });
    const request: RecognizeRequest = { id, image, base: buildBase() };
    getWorker().postMessage(request);
  });
}
