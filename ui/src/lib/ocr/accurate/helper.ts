/// <reference lib="webworker" />
// A second recogniser beside the engine's worker: it reads text lines from
// one end of the list while the worker reads from the other, so both cores
// work; each tells the other which line it starts, so that they meet without
// reading one twice.
import type * as ort from 'onnxruntime-web/wasm';
import { classLabels } from './ctc';
import type { HelperReply, HelperRequest } from './protocol';
import { createSession, readBatch } from './read-lines';

const scope = self as unknown as DedicatedWorkerGlobalScope;
let rec: Promise<{ session: ort.InferenceSession; labels: string[] }> | null = null;
// per read under way, the first batch it may not start (the engine took it)
const limits = new Map<number, number>();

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
  if (m.type === 'take' || m.type === 'stop') {
    const limit = limits.get(m.id);
    if (limit !== undefined) limits.set(m.id, m.type === 'stop' ? 0 : Math.min(limit, m.index));
    return;
  }
  const { id, picture, boxes, widths, batches } = m;
  limits.set(id, m.limit);
  (async () => {
    try {
      if (!rec) throw new Error('the recogniser is not loaded');
      const { session, labels } = await rec;
      for (let index = 0; index < batches.length; index++) {
        await turn();
        if (index >= (limits.get(id) ?? 0)) break;
        reply({ type: 'start', id, index });
        reply({ type: 'batch', id, index, texts: await readBatch(session, labels, picture, boxes, widths, batches[index]) });
      }
    } catch (e) {
      reply({ type: 'error', id, message: e instanceof Error ? e.message : String(e) });
    } finally {
      limits.delete(id);
      picture.close();
    }
  })();
};
