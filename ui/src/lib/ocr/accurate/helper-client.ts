/**
 * The engine worker's side of its helper: a second worker with its own
 * recogniser, started where there is a second core. Whatever goes wrong with
 * it, the engine reads the lines itself.
 */
import type { Box } from './boxes';
import type { Batch } from './crops';
import type { HelperReply, HelperRequest } from './protocol';

export interface Helper {
  /**
   * Reads `batches` in their order from its own copy of the picture, giving
   * the texts of each to `onBatch` as it goes; returns what stops it.
   */
  read(picture: ImageBitmap, boxes: Box[], widths: number[], batches: Batch[], onBatch: (index: number, texts: string[]) => void): () => void;
  /** Hands over the recogniser's model and dictionary; reads wait for it. */
  load(model: Uint8Array, dictionary: string): void;
  stop(): void;
}

type Pending = (index: number, texts: string[]) => void;

/** Starts the helper before the model is there, so that its runtime loads meanwhile. */
export function startHelper(): Helper | null {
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
  const stop = () => {
    alive = false;
    worker.terminate();
    pending.clear();
  };
  worker.onmessage = (event: MessageEvent<HelperReply>) => {
    const r = event.data;
    if (r.type === 'failed') stop();
    else if (r.type === 'batch') pending.get(r.id)?.(r.index, r.texts);
    // a read that failed leaves its batches to the engine
    else pending.delete(r.id);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    stop();
  };
  return {
    stop,
    load(model, dictionary) {
      if (!alive) return;
      // a copy handed over: the engine keeps its own for its recogniser
      const copy = model.slice();
      worker.postMessage({ type: 'load', model: copy, dictionary } satisfies HelperRequest, [copy.buffer]);
    },
    read(picture, boxes, widths, batches, onBatch) {
      if (!alive) return () => {};
      const id = nextId++;
      pending.set(id, onBatch);
      // a copy of its own, handed over, so that nothing ties the two workers' pictures together
      createImageBitmap(picture).then(
        (copy) => {
          if (pending.has(id)) worker.postMessage({ type: 'read', id, picture: copy, boxes, widths, batches } satisfies HelperRequest, [copy]);
          else copy.close();
        },
        () => pending.delete(id),
      );
      return () => {
        if (!pending.delete(id) || !alive) return;
        worker.postMessage({ type: 'stop', id } satisfies HelperRequest);
      };
    },
  };
}
