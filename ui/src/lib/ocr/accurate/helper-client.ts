/**
 * The engine worker's side of its helper: a second worker with its own
 * recogniser, started where there is a second core. Whatever goes wrong with
 * it, the engine reads the lines itself.
 */
import type { OtherControl, OtherSide } from './both-ends';
import type { Box } from './boxes';
import type { Batch } from './crops';
import type { HelperReply, HelperRequest } from './protocol';

export interface Helper {
  /**
   * Reads `batches` in their order from its own copy of the picture and
   * reports to `side` as it goes, with indices into `batches`; `take(k)` of
   * what it returns keeps it from starting batch k or any after it.
   */
  read(picture: ImageBitmap, boxes: Box[], widths: number[], batches: Batch[], side: OtherSide<string[]>): OtherControl;
  /** Hands over the recogniser's model and dictionary; reads wait for it. */
  load(model: Uint8Array, dictionary: string): void;
  stop(): void;
}

const IDLE: OtherControl = { take: () => {}, stop: () => {} };

/** Starts the helper before the model is there, so that its runtime loads meanwhile. */
export function startHelper(): Helper | null {
  if (typeof Worker === 'undefined' || (navigator.hardwareConcurrency ?? 1) < 2) return null;
  let worker: Worker;
  try {
    worker = new Worker(new URL('./helper.ts', import.meta.url), { type: 'module', name: 'veskora-ocr-helper' });
  } catch {
    return null;
  }
  const pending = new Map<number, OtherSide<string[]>>();
  let nextId = 1;
  let alive = true;
  const stop = () => {
    alive = false;
    worker.terminate();
    // whatever it had under way is left to the engine
    for (const side of pending.values()) side.failed();
    pending.clear();
  };
  worker.onmessage = (event: MessageEvent<HelperReply>) => {
    const r = event.data;
    if (r.type === 'failed') return stop();
    const side = pending.get(r.id);
    if (r.type === 'start') side?.started(r.index);
    else if (r.type === 'batch') side?.found(r.index, r.texts);
    else {
      // a read that failed leaves its batches to the engine
      pending.delete(r.id);
      side?.failed();
    }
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
    read(picture, boxes, widths, batches, side) {
      if (!alive) return IDLE;
      const id = nextId++;
      pending.set(id, side);
      // batches the engine took before the read reached the helper
      let limit = batches.length;
      // a copy of its own, handed over, so that nothing ties the two workers' pictures together
      createImageBitmap(picture).then(
        (copy) => {
          if (pending.has(id)) worker.postMessage({ type: 'read', id, picture: copy, boxes, widths, batches, limit } satisfies HelperRequest, [copy]);
          else copy.close();
        },
        () => {
          if (pending.delete(id)) side.failed();
        },
      );
      return {
        take(index) {
          limit = Math.min(limit, index);
          if (pending.has(id) && alive) worker.postMessage({ type: 'take', id, index } satisfies HelperRequest);
        },
        stop() {
          if (!pending.delete(id) || !alive) return;
          worker.postMessage({ type: 'stop', id } satisfies HelperRequest);
        },
      };
    },
  };
}
