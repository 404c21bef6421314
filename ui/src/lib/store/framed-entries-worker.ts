import type { Entries } from './backend';
import { readFramedEntries } from './framed-entries';

// Inflating the host's body and decoding its texts take the main thread as
// long as parsing them does: a worker does both, and the main thread only
// parses, each entry as it comes. The worker's program is made from the
// reader's own text, so it needs no file of its own (the desktop page can
// only reach what the app embeds).

function workerProgram(read: typeof readFramedEntries): void {
  let push!: ReadableStreamDefaultController<Uint8Array<ArrayBuffer>>;
  const input = new ReadableStream<Uint8Array<ArrayBuffer>>({
    start(controller) {
      push = controller;
    },
  });
  self.onmessage = (e: MessageEvent<ArrayBuffer | null>) => {
    if (e.data === null) push.close();
    else push.enqueue(new Uint8Array(e.data));
  };
  read(input.pipeThrough(new DecompressionStream('deflate')), (key, value) => postMessage([key, value])).then(
    () => postMessage(null),
    (error: unknown) => postMessage({ error: String(error) }),
  );
}

const PROGRAM = `(${workerProgram.toString()})(${readFramedEntries.toString()});`;

/**
 * The entries of a compressed framed body, read in a worker; null when this
 * page cannot start one. Rejects when the worker fails or the body is broken.
 */
export function readCompressedEntriesInWorker(body: ReadableStream<Uint8Array>, each?: (key: string, value: string) => void): Promise<Entries> | null {
  if (typeof Worker === 'undefined' || typeof URL.createObjectURL !== 'function') return null;
  let url: string;
  let worker: Worker;
  try {
    url = URL.createObjectURL(new Blob([PROGRAM], { type: 'text/javascript' }));
    worker = new Worker(url, { name: 'veskora-store-load' });
  } catch {
    return null;
  }
  return new Promise<Entries>((resolve, reject) => {
    const entries: Entries = new Map();
    const end = () => {
      worker.terminate();
      URL.revokeObjectURL(url);
    };
    worker.onmessage = (e: MessageEvent<[string, string] | null | { error: string }>) => {
      const m = e.data;
      if (Array.isArray(m)) {
        entries.set(m[0], m[1]);
        each?.(m[0], m[1]);
        return;
      }
      end();
      if (m === null) resolve(entries);
      else reject(new Error(m.error));
    };
    worker.onerror = (e) => {
      end();
      reject(new Error(e.message || 'the worker reading the collection failed'));
    };
    void (async () => {
      const reader = body.getReader();
      try {
        for (;;) {
          const { done, value } = await reader.read();
          if (done) break;
          // handed over, not copied: the piece is not used here again
          const whole = value.byteOffset === 0 && value.byteLength === value.buffer.byteLength;
          const buffer = (whole ? value.buffer : value.slice().buffer) as ArrayBuffer;
          worker.postMessage(buffer, [buffer]);
        }
        worker.postMessage(null);
      } catch (e) {
        end();
        reject(e instanceof Error ? e : new Error(String(e)));
      }
    })();
  });
}
