/// <reference lib="webworker" />
// A second recogniser beside the engine's worker: it reads the share of the
// text lines it is handed while the worker reads the rest, so both cores work.
import type * as ort from 'onnxruntime-web/wasm';
import type { HelperReply, HelperRequest } from './protocol';
import { classLabels } from './ctc';
import { createSession, readBatch } from './read-lines';

const scope = self as unknown as DedicatedWorkerGlobalScope;
let rec: Promise<{ session: ort.InferenceSession; labels: string[] }> | null = null;

scope.onmessage = (event: MessageEvent<HelperRequest>) => {
  const m = event.data;
  const reply = (r: HelperReply) => scope.postMessage(r);
  if (m.type === 'load') {
    rec = createSession(m.model).then((session) => ({ session, labels: classLabels(m.dictionary) }));
    rec.then(
      () => reply({ type: 'ready' }),
      (e: unknown) => reply({ type: 'failed', message: e instanceof Error ? e.message : String(e) }),
    );
    return;
  }
  const { id, picture, boxes, widths, batches } = m;
  (async () => {
    try {
      if (!rec) throw new Error('the recogniser is not loaded');
      const { session, labels } = await rec;
      const texts: string[][] = [];
      for (const batch of batches) texts.push(await readBatch(session, labels, picture, boxes, widths, batch));
      reply({ type: 'read', id, texts });
    } catch (e) {
      reply({ type: 'error', id, message: e instanceof Error ? e.message : String(e) });
    } finally {
      picture.close();
    }
  })();
};
