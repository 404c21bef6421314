/// <reference lib="webworker" />
// A second recogniser beside the engine's worker: it reads text lines from
// one end of the list while the worker reads from the other, so both cores
// work; the worker tells it to stop once they meet.
import type * as ort from 'onnxruntime-web/wasm';
import { classLabels } from './ctc';
import type { HelperReply, HelperRequest } from './protocol';
import { createSession, readBatch } from './read-lines';

const scope = self as unknown as DedicatedWorkerGlobalScope;
let rec: Promise<{ session: ort.InferenceSession; labels: string[] }> | null = null;
const reading = new Set<number>();
const stopped = new Set<number>();

// lets a stop that came meanwhile in
const turn = () => new Promise((resolve) => setTimeout(resolve, 0));

scope.onmessage = (event: MessageEvent<HelperRequest>) => {
  const m = event.data;
  const reply = (r: HelperReply) => scope.postMessage(r);
  if (m.type === 'load') {
    rec = createSession(m.model).then((session) => ({ session, labels: classLabels(m.dictionary) }));
    rec.catch((e: unknown) => reply({ type: 'failed', message: e instanceof Error ? e.message : String(e) }));
    return;
  }
  if (m.type === 'stop') {
    if (reading.has(m.id)) stopped.add(m.id);
    return;
  }
  const { id, picture, boxes, widths, batches } = m;
  reading.add(id);
  (async () => {
    try {
      if (!rec) throw new Error('the recogniser is not loaded');
      const { session, labels } = await rec;
      for (let index = 0; index < batches.length; index++) {
        await turn();
        if (stopped.has(id)) break;
        reply({ type: 'batch', id, index, texts: await readBatch(session, labels, picture, boxes, widths, batches[index]) });
      }
    } catch (e) {
      reply({ type: 'error', id, message: e instanceof Error ? e.message : String(e) });
    } finally {
      reading.delete(id);
      stopped.delete(id);
      picture.close();
    }
  })();
};
