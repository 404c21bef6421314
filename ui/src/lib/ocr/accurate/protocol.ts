import type { Box } from './boxes';
import type { Batch } from './crops';

/** Messages between the page and the accurate engine's worker. */
export interface RecognizeRequest {
  id: number;
  image: string;
  /** the address our build is served from */
  base: string;
  /** only load the models, ahead of a picture that is likely to come */
  warm?: boolean;
}

export type WorkerReply =
  | { id: number; type: 'progress'; status: string; progress: number }
  | { id: number; type: 'done'; text: string }
  | { id: number; type: 'error'; message: string };

/** Messages from the engine's worker to its helper. */
export type HelperRequest =
  | { type: 'load'; model: Uint8Array; dictionary: string }
  /** read `batches` in the order given, up to `limit` (exclusive) or until told to stop */
  | { type: 'read'; id: number; picture: ImageBitmap; boxes: Box[]; widths: number[]; batches: Batch[]; limit: number }
  /** the engine takes batch `index` of the read, and every one after it */
  | { type: 'take'; id: number; index: number }
  | { type: 'stop'; id: number };

export type HelperReply =
  | { type: 'failed'; message: string }
  /** the helper starts on the `index`-th batch of a read */
  | { type: 'start'; id: number; index: number }
  /** the texts of the `index`-th batch of a read */
  | { type: 'batch'; id: number; index: number; texts: string[] }
  | { type: 'error'; id: number; message: string };
