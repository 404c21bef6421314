/**
 * The desktop app makes a new capture window for every region screenshot, so
 * an engine started there would load its models each time. The main window
 * lives on (hidden under the capture window) and keeps its worker warm: the
 * capture window hands its crop over through a channel of our origin, and
 * reads the picture itself only when the main window does not answer.
 */
import type { OcrProgress } from '../text';
import { accurateOcrImage } from './client';

const CHANNEL = 'veskora-ocr-relay';
// How long the capture window waits for the main window to take a picture.
const ACCEPT_WAIT_MS = 1500;

type RelayMessage =
  | { type: 'request'; id: string; image: string }
  | { type: 'accepted'; id: string }
  | { type: 'progress'; id: string; status: string; progress: number }
  | { type: 'done'; id: string; text: string }
  | { type: 'error'; id: string; message: string };

/** Main window: reads pictures sent by capture windows; returns the unsubscribe. */
export function serveAccurateRelay(read: typeof accurateOcrImage = accurateOcrImage): () => void {
  if (typeof BroadcastChannel === 'undefined') return () => {};
  const channel = new BroadcastChannel(CHANNEL);
  const send = (m: RelayMessage) => channel.postMessage(m);
  channel.onmessage = (event: MessageEvent<RelayMessage>) => {
    const m = event.data;
    if (m?.type !== 'request') return;
    send({ type: 'accepted', id: m.id });
    read(m.image, (p) => send({ type: 'progress', id: m.id, ...p })).then(
      (text) => send({ type: 'done', id: m.id, text }),
      (e: unknown) => send({ type: 'error', id: m.id, message: e instanceof Error ? e.message : String(e) }),
    );
  };
  return () => channel.close();
}

/** Capture window: the text of a picture, read by the main window's engine when it answers, else here. */
export function relayAccurateOcr(
  image: string,
  progress?: (p: OcrProgress) => void,
  read: typeof accurateOcrImage = accurateOcrImage,
  acceptWaitMs = ACCEPT_WAIT_MS,
): Promise<string> {
  if (typeof BroadcastChannel === 'undefined') return read(image, progress);
  const id = `${Date.now()}-${Math.random().toString(36).slice(2)}`;
  const channel = new BroadcastChannel(CHANNEL);
  return new Promise<string>((resolve, reject) => {
    const finish = () => {
      clearTimeout(timer);
      channel.close();
    };
    const timer = setTimeout(() => {
      finish();
      read(image, progress).then(resolve, reject);
    }, acceptWaitMs);
    channel.onmessage = (event: MessageEvent<RelayMessage>) => {
      const m = event.data;
      if (m?.id !== id) return;
      if (m.type === 'accepted') clearTimeout(timer);
      else if (m.type === 'progress') progress?.({ status: m.status, progress: m.progress });
      else if (m.type === 'done') {
        finish();
        resolve(m.text);
      } else if (m.type === 'error') {
        finish();
        reject(new Error(m.message));
      }
    };
    channel.postMessage({ type: 'request', id, image } satisfies RelayMessage);
  });
}
