/**
 * Reading text lines with the recogniser, batch by batch: shared by the
 * engine's worker and its helper, which each read a share of the batches.
 */
import * as ort from 'onnxruntime-web/wasm';
import type { Box } from './boxes';
import { ctcDecode } from './ctc';
import { REC_HEIGHT, type Batch } from './crops';

/** The runtime set up for a worker of its own, one thread, quiet. */
function setUpRuntime(): void {
  ort.env.wasm.numThreads = 1;
  ort.env.wasm.proxy = false;
  ort.env.logLevel = 'error';
}

/**
 * A session for a model. The full optimisation level takes seconds longer to
 * make the sessions and runs no faster on these models.
 */
export function createSession(model: Uint8Array): Promise<ort.InferenceSession> {
  setUpRuntime();
  return ort.InferenceSession.create(model, { executionProviders: ['wasm'], graphOptimizationLevel: 'basic' });
}

// Lines read with less confidence than this are noise (borders, icons).
const DROP_SCORE = 0.5;

export function canvas(width: number, height: number): OffscreenCanvasRenderingContext2D {
  const context = new OffscreenCanvas(width, height).getContext('2d', { willReadFrequently: true });
  if (!context) throw new Error('no 2D canvas in the worker');
  return context;
}

/** The recogniser's input for one batch: each crop 48 high, B, G, R planes scaled to -1…1. */
function batchInput(picture: ImageBitmap, boxes: readonly Box[], widths: readonly number[], batch: Batch): Float32Array {
  const n = batch.members.length;
  const plane = REC_HEIGHT * batch.width;
  // padding right of each crop stays 0, the normalised middle grey the model was trained with
  const input = new Float32Array(n * 3 * plane);
  const context = canvas(batch.width, REC_HEIGHT);
  batch.members.forEach((index, k) => {
    const b = boxes[index];
    const w = widths[index];
    context.clearRect(0, 0, batch.width, REC_HEIGHT);
    context.drawImage(picture, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0, 0, 0, w, REC_HEIGHT);
    const { data } = context.getImageData(0, 0, w, REC_HEIGHT);
    const at = k * 3 * plane;
    for (let y = 0; y < REC_HEIGHT; y++)
      for (let x = 0; x < w; x++) {
        const i = (y * w + x) * 4;
        const p = at + y * batch.width + x;
        input[p] = data[i + 2] / 127.5 - 1;
        input[plane + p] = data[i + 1] / 127.5 - 1;
        input[2 * plane + p] = data[i] / 127.5 - 1;
      }
  });
  return input;
}

/** The text of each member of a batch; empty where the recogniser is not confident. */
export async function readBatch(
  session: ort.InferenceSession,
  labels: readonly string[],
  picture: ImageBitmap,
  boxes: readonly Box[],
  widths: readonly number[],
  batch: Batch,
): Promise<string[]> {
  const n = batch.members.length;
  const input = batchInput(picture, boxes, widths, batch);
  const feeds = { [session.inputNames[0]]: new ort.Tensor('float32', input, [n, 3, REC_HEIGHT, batch.width]) };
  const result = await session.run(feeds);
  const out = result[session.outputNames[0]];
  const [, steps, classes] = out.dims;
  const probs = out.data as Float32Array;
  const known = labels.length === classes ? labels : labels.slice(0, classes);
  const texts = batch.members.map((_, k) => {
    const line = ctcDecode(probs, steps, known, k * steps * classes);
    return line.score >= DROP_SCORE ? line.text : '';
  });
  out.dispose();
  return texts;
}
