/**
 * The engine worker's side of its helper: a second worker with its own
 * recogniser, started where there is a second core. Whatever goes wrong with
 * it, the engine reads the lines itself.
 */
import type { Box } from './boxes';
import type { Batch } from './crops';
import type { HelperReply, HelperRequest } from './protocol';

export interface Helper {
  /** whether its recogniser is made and it has not failed */
  ready(): boolean;
  /** the texts of each batch, read from the helper's copy of the picture */
  read(picture: ImageBitmap, boxes: Box[], widths: number[], batches: Batch[]): Promise<string[][]>;
  stop(): void;
}

type Pending = { resolve(texts: string[][]): void; reject(e: Error): void };

export function startHelper(model: Uint8Array, dictionary: string): Helper | null {
  if (typeof Worker === 'undefined' || (navigator.hardwareConcurrency ?? 1) < 2) return null;
  let worker: Worker;
  try {
    worker = new Worker(new URL('./helper.ts', import.meta.url), { type: 'module', name: 'veskora-ocr-helper' });
  } catch {
    return null;
  }
  const pending = new Map<number, Pending>();
  let nextId = 1;
  let alive = true;
  let loaded = false;
  const stop = (message: string) => {
    alive = false;
    worker.terminate();
    for (const p of pending.values()) p.reject(new Error(message));
    pending.clear();
  };
  worker.onmessage = (event: MessageEvent<HelperReply>) => {
    const r = event.data;
    if (r.type === 'ready') loaded = true;
    else if (r.type === 'failed') stop(r.message);
    else {
      const p = pending.get(r.id);
      pending.delete(r.id);
      if (r.type === 'read') p?.resolve(r.texts);
      else p?.reject(new Error(r.message));
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    stop(event.message || 'the recognition helper stopped');
  };
  // a copy handed over: the engine keeps its own for its recogniser
  const copy = model.slice();
  worker.postMessage({ type: 'load', model: copy, dictionary } satisfies HelperRequest, [copy.buffer]);
  return {
    ready: () => alive && loaded,
    stop: () => stop('the recognition helper was stopped'),
    read(picture, boxes, widths, batches) {
      if (!alive) return Promise.reject(new Error('the recognition helper stopped'));
      return new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, { resolve, reject });
        worker.postMessage({ type: 'read', id, picture, boxes, widths, batches } satisfies HelperRequest);
      });
    },
  };
}
