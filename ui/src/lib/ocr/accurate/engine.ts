/**
 * The accurate engine inside its worker: a text detector finds the lines, a
 * recogniser reads each one, and the pieces are assembled as the host does.
 * The two model sessions are made once and kept for the life of the worker.
 */
import * as ort from 'onnxruntime-web/wasm';
import { assemblePieces, type Piece } from '../assemble';
import { matchBracketWidths } from './brackets';
import { boxesFromMap, detectionSize, scaleBox, type Box } from './boxes';
import { classLabels, ctcDecode } from './ctc';
import { recBatches, recWidth, REC_HEIGHT } from './crops';
import { accurateFileUrl, DETECTION_MODEL, DICTIONARY, RECOGNITION_MODEL } from './files';
import { checkImage, dataUrlBytes, ImageRefused } from './image-header';

export interface Progress {
  status: string;
  progress: number;
}

export const LOADING_STATUS = 'loading text models';
export const RECOGNIZING_STATUS = 'recognizing text';

// Longest side of the detector's input: larger pictures are scaled down for
// finding lines (the crops are still read at full resolution).
const DETECTION_LIMIT = 960;
// Lines read with less confidence than this are noise (borders, icons).
const DROP_SCORE = 0.5;
// The detector's normalisation, per channel in the order it was trained (B, G, R).
const DET_MEAN = [0.485, 0.456, 0.406];
const DET_STD = [0.229, 0.224, 0.225];

interface Models {
  det: ort.InferenceSession;
  rec: ort.InferenceSession;
  labels: string[];
}

let models: Promise<Models> | null = null;

async function fetchBytes(url: string, onBytes: (n: number) => void): Promise<Uint8Array> {
  const response = await fetch(url);
  if (!response.ok || !response.body) throw new Error(`${url}: HTTP ${response.status}`);
  const total = Number(response.headers.get('Content-Length')) || 0;
  const out = new Uint8Array(total);
  let parts: Uint8Array[] | null = total ? null : [];
  let length = 0;
  const reader = response.body.getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    if (parts) parts.push(value);
    else if (length + value.length <= total) out.set(value, length);
    else {
      // the server sent more than it announced (a compressed length)
      parts = [out.subarray(0, length), value];
    }
    length += value.length;
    onBytes(value.length);
  }
  if (!parts) return length === total ? out : out.subarray(0, length);
  const whole = new Uint8Array(length);
  let at = 0;
  for (const p of parts) {
    whole.set(p, at);
    at += p.length;
  }
  return whole;
}

// Sizes of the two models, for a loading progress that moves evenly.
const EXPECTED_BYTES = 4_745_517 + 10_822_323;

async function loadModels(base: string, progress: (p: Progress) => void): Promise<Models> {
  ort.env.wasm.numThreads = 1;
  ort.env.wasm.proxy = false;
  ort.env.logLevel = 'error';
  let loaded = 0;
  const onBytes = (n: number) => {
    loaded += n;
    progress({ status: LOADING_STATUS, progress: Math.min(0.99, loaded / EXPECTED_BYTES) });
  };
  progress({ status: LOADING_STATUS, progress: 0 });
  const [det, rec, dictionary] = await Promise.all([
    fetchBytes(accurateFileUrl(DETECTION_MODEL, base), onBytes),
    fetchBytes(accurateFileUrl(RECOGNITION_MODEL, base), onBytes),
    fetch(accurateFileUrl(DICTIONARY, base)).then((r) => {
      if (!r.ok) throw new Error(`${DICTIONARY}: HTTP ${r.status}`);
      return r.text();
    }),
  ]);
  // The full optimisation level takes seconds longer to make the sessions and
  // runs no faster on these two models.
  const options: ort.InferenceSession.SessionOptions = { executionProviders: ['wasm'], graphOptimizationLevel: 'basic' };
  const detSession = await ort.InferenceSession.create(det, options);
  const recSession = await ort.InferenceSession.create(rec, options);
  progress({ status: LOADING_STATUS, progress: 1 });
  return { det: detSession, rec: recSession, labels: classLabels(dictionary) };
}

// The load reports to whichever call waits for it now: a load started ahead
// of time reports to the picture that comes while it runs.
let loadProgress: (p: Progress) => void = () => {};

function getModels(base: string): Promise<Models> {
  if (!models) {
    models = loadModels(base, (p) => loadProgress(p));
    // a failed load is not kept: the next picture tries again
    models.catch(() => {
      models = null;
    });
  }
  return models;
}

function canvas(width: number, height: number): OffscreenCanvasRenderingContext2D {
  const context = new OffscreenCanvas(width, height).getContext('2d', { willReadFrequently: true });
  if (!context) throw new Error('no 2D canvas in the worker');
  return context;
}

/** Text boxes of the picture, in its own pixels. */
async function detect(session: ort.InferenceSession, picture: ImageBitmap): Promise<Box[]> {
  const size = detectionSize(picture.width, picture.height, DETECTION_LIMIT);
  const context = canvas(size.width, size.height);
  context.drawImage(picture, 0, 0, size.width, size.height);
  const { data } = context.getImageData(0, 0, size.width, size.height);
  const plane = size.width * size.height;
  const input = new Float32Array(3 * plane);
  for (let i = 0, p = 0; p < plane; i += 4, p++) {
    // B, G, R planes
    input[p] = (data[i + 2] / 255 - DET_MEAN[0]) / DET_STD[0];
    input[plane + p] = (data[i + 1] / 255 - DET_MEAN[1]) / DET_STD[1];
    input[2 * plane + p] = (data[i] / 255 - DET_MEAN[2]) / DET_STD[2];
  }
  const feeds = { [session.inputNames[0]]: new ort.Tensor('float32', input, [1, 3, size.height, size.width]) };
  const result = await session.run(feeds);
  const map = result[session.outputNames[0]];
  const [, , mapHeight, mapWidth] = map.dims;
  const boxes = boxesFromMap(map.data as Float32Array, mapWidth, mapHeight);
  map.dispose();
  const sx = picture.width / mapWidth;
  const sy = picture.height / mapHeight;
  return boxes.map((b) => scaleBox(b, sx, sy, picture.width, picture.height)).filter((b) => b.x1 > b.x0 && b.y1 > b.y0);
}

/** The text of each box; empty where the recogniser is not confident. */
async function recognizeBoxes(models: Models, picture: ImageBitmap, boxes: Box[], progress: (done: number) => void): Promise<string[]> {
  const widths = boxes.map(recWidth);
  const texts: string[] = new Array(boxes.length).fill('');
  const labels = models.labels;
  let done = 0;
  for (const batch of recBatches(widths)) {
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
    const session = models.rec;
    const feeds = { [session.inputNames[0]]: new ort.Tensor('float32', input, [n, 3, REC_HEIGHT, batch.width]) };
    const result = await session.run(feeds);
    const out = result[session.outputNames[0]];
    const [, steps, classes] = out.dims;
    const probs = out.data as Float32Array;
    batch.members.forEach((index, k) => {
      const line = ctcDecode(probs, steps, labels.length === classes ? labels : labels.slice(0, classes), k * steps * classes);
      if (line.score >= DROP_SCORE) texts[index] = line.text;
    });
    out.dispose();
    done += n;
    progress(done / boxes.length);
  }
  return texts;
}

/** Loads the models ahead of the first picture; a failure is left for that picture to meet again. */
export function warm(base: string): void {
  getModels(base).catch(() => {});
}

/**
 * Recognises a data-URL picture. `base` is the address our build is served
 * from; pictures the engine cannot take are refused with the host's texts.
 */
export async function recognize(image: string, base: string, progress: (p: Progress) => void): Promise<string> {
  const bytes = dataUrlBytes(image);
  checkImage(bytes);
  // decoded before the models load, so that a broken picture fails at once
  let picture: ImageBitmap;
  try {
    picture = await createImageBitmap(new Blob([bytes as Uint8Array<ArrayBuffer>]));
  } catch (e) {
    throw new ImageRefused(`图片解析失败: ${e instanceof Error ? e.message : String(e)}`);
  }
  try {
    loadProgress = progress;
    let loaded: Models;
    try {
      loaded = await getModels(base);
    } finally {
      loadProgress = () => {};
    }
    progress({ status: RECOGNIZING_STATUS, progress: 0 });
    const boxes = await detect(loaded.det, picture);
    const texts = await recognizeBoxes(loaded, picture, boxes, (f) =>
      progress({ status: RECOGNIZING_STATUS, progress: f }),
    );
    const pieces: Piece[] = boxes.map((b, i) => ({ ...b, text: texts[i] }));
    return matchBracketWidths(assemblePieces(pieces));
  } finally {
    picture.close();
  }
}
