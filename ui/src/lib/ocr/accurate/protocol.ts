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
