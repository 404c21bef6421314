/// <reference lib="webworker" />
// The accurate engine's worker: one request at a time, in the order they come.
import { recognize, warm } from './engine';
import type { RecognizeRequest, WorkerReply } from './protocol';

const scope = self as unknown as DedicatedWorkerGlobalScope;
let queue: Promise<void> = Promise.resolve();

scope.onmessage = (event: MessageEvent<RecognizeRequest>) => {
  const { id, image, base } = event.data;
  // outside the queue: a picture that follows waits only for the load itself
  if (event.data.warm) return warm(base);
  const reply = (message: WorkerReply) => scope.postMessage(message);
  queue = queue.then(async () => {
    try {
      const text = await recognize(image, base, (p) => reply({ id, type: 'progress', ...p }));
      reply({ id, type: 'done', text });
    } catch (e) {
      reply({ id, type: 'error', message: e instanceof Error ? e.message : String(e) });
    }
  });
};
