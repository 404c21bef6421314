/**
 * The accurate engine inside its worker: a text detector finds the lines, a
 * recogniser reads each one, and the pieces are assembled as the host does.
 * The two model sessions are made once and kept for the life of the worker.
 */
import * as ort from 'onnxruntime-web/wasm';
import { assemblePieces, type Piece } from '../assemble';
import { matchBracketWidths } from './brackets';
import { readFromBothEnds } from './both-ends';
import { boxesFromMap, detectionSize, scaleBox, type Box } from './boxes';
import { classLabels } from './ctc';
import { recBatches, recWidth } from './crops';
import { accurateFileUrl, DETECTION_MODEL, DICTIONARY, RECOGNITION_MODEL } from './files';
import { startHelper, type Helper } from './helper-client';
import { checkImage, dataUrlBytes, ImageRefused } from './image-header';
import { canvas, createSession, readBatch } from './read-lines';

export interface Progress {
  status: string;
  progress: number;
}

export const LOADING_STATUS = 'loading text models';
export const RECOGNIZING_STATUS = 'recognizing text';

// Longest side of the detector's input: larger pictures are scaled down for
// finding lines (the crops are still read at full resolution).
const DETECTION_LIMIT = 960;
// The detector's normalisation, per channel in the order it was trained (B, G, R).
const DET_MEAN = [0.485, 0.456, 0.406];
const DET_STD = [0.229, 0.224, 0.225];

interface Models {
  det: ort.InferenceSession;
  /**
   * This worker's recogniser, made on first use: on the first picture the
   * helper's, made meanwhile, starts reading while this one is made.
   */
  rec: () => Promise<ort.InferenceSession>;
  labels: string[];
  helper: Helper | null;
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

function fetchText(url: string): Promise<string> {
  return fetch(url).then((r) => {
    if (!r.ok) throw new Error(`${url}: HTTP ${r.status}`);
    return r.text();
  });
}

/** Makes a session once, on first use; a failed attempt is not kept. */
function lazySession(model: Uint8Array): () => Promise<ort.InferenceSession> {
  let bytes: Uint8Array | null = model;
  let session: Promise<ort.InferenceSession> | null = null;
  return () => {
    if (!session) {
      session = createSession(bytes!).then(
        (made) => {
          bytes = null;
          return made;
        },
        (e: unknown) => {
          session = null;
          throw e;
        },
      );
    }
    return session;
  };
}

/**
 * The detector is made as soon as its file is in, the helper's recogniser as
 * soon as its own is: the two workers load side by side.
 */
async function loadModels(base: string, progress: (p: Progress) => void): Promise<Models> {
  let loaded = 0;
  const onBytes = (n: number) => {
    loaded += n;
    progress({ status: LOADING_STATUS, progress: Math.min(0.99, loaded / EXPECTED_BYTES) });
  };
  progress({ status: LOADING_STATUS, progress: 0 });
  const helper = startHelper();
  try {
    const recognizer = Promise.all([fetchBytes(accurateFileUrl(RECOGNITION_MODEL, base), onBytes), fetchText(accurateFileUrl(DICTIONARY, base))]);
    // failures are met below; this only keeps an early one from going unhandled
    recognizer.then(([model, dictionary]) => helper?.load(model, dictionary), () => {});
    const det = await createSession(await fetchBytes(accurateFileUrl(DETECTION_MODEL, base), onBytes));
    const [model, dictionary] = await recognizer;
    progress({ status: LOADING_STATUS, progress: 1 });
    return { det, rec: lazySession(model), labels: classLabels(dictionary), helper };
  } catch (e) {
    helper?.stop();
    throw e;
  }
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

/**
 * The text of each box; empty where the recogniser is not confident. The
 * helper, once it has its recogniser, reads batches from the end of the list
 * while this worker reads from the start.
 */
async function recognizeBoxes(models: Models, picture: ImageBitmap, boxes: Box[], progress: (done: number) => void): Promise<string[]> {
  const widths = boxes.map(recWidth);
  const batches = recBatches(widths);
  const texts: string[] = new Array(boxes.length).fill('');
  const last = batches.length - 1;
  let done = 0;
  await readFromBothEnds(
    batches.length,
    async (b) => readBatch(await models.rec(), models.labels, picture, boxes, widths, batches[b]),
    (side) => {
      if (!models.helper) return { take: () => {}, stop: () => {} };
      // the helper counts its batches from the end
      const control = models.helper.read(picture, boxes, widths, [...batches].reverse(), {
        found: (k, read) => side.found(last - k, read),
        started: (k) => side.started(last - k),
        failed: () => side.failed(),
      });
      return { take: (b) => control.take(last - b), stop: () => control.stop() };
    },
    (b, read) => {
      batches[b].members.forEach((index, k) => (texts[index] = read[k]));
      done += batches[b].members.length;
      progress(done / boxes.length);
    },
    // the recogniser's work grows with the padded input
    (b) => batches[b].width * batches[b].members.length,
  );
  return texts;
}

// Pictures being read now; while one is, its reading comes first.
let reading = 0;

/**
 * Loads the models ahead of the first picture, this worker's recogniser too
 * unless a picture already waits; a failure is left for that picture to meet again.
 */
export function warm(base: string): void {
  getModels(base).then(
    (m) => (reading ? undefined : m.rec().catch(() => {})),
    () => {},
  );
}

/**
 * Recognises a data-URL picture. `base` is the address our build is served
 * from; pictures the engine cannot take are refused with the host's texts.
 */
export async function recognize(image: string, base: string, progress: (p: Progress) => void): Promise<string> {
  reading++;
  try {
    return await read(image, base, progress);
  } finally {
    reading--;
  }
}

async function read(image: string, base: string, progress: (p: Progress) => void): Promise<string> {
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
