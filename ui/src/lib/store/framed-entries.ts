import type { Entries } from './backend';

// The host sends the stored entries as one body of frames: for each entry the
// byte lengths of its key and its text (two 32-bit little-endian numbers),
// then both as UTF-8. Nothing in the texts is escaped, so each one is decoded
// once and handed over while the rest of the body is still arriving.

const HEAD = 8;

/**
 * Every entry of a framed body read from `stream`; `each` sees each entry as
 * soon as its last byte arrived. Throws when the body ends inside a frame.
 */
export async function readFramedEntries(stream: ReadableStream<Uint8Array>, each?: (key: string, value: string) => void): Promise<Entries> {
  const decoder = new TextDecoder();
  const entries: Entries = new Map();
  const reader = stream.getReader();
  const head = new Uint8Array(HEAD);
  let headFill = 0;
  // the frame being gathered across pieces, once its head is known
  let frame: Uint8Array | null = null;
  let frameFill = 0;
  let keyLength = 0;
  const take = (bytes: Uint8Array, keyBytes: number) => {
    const key = decoder.decode(bytes.subarray(0, keyBytes));
    const value = decoder.decode(bytes.subarray(keyBytes));
    entries.set(key, value);
    each?.(key, value);
  };
  for (;;) {
    const { done, value: piece } = await reader.read();
    if (done) break;
    let at = 0;
    while (at < piece.length) {
      if (frame === null) {
        if (headFill === 0 && piece.length - at >= HEAD) {
          // the common case: a whole frame inside this piece is decoded where it lies
          const view = new DataView(piece.buffer, piece.byteOffset + at, HEAD);
          const k = view.getUint32(0, true);
          const size = k + view.getUint32(4, true);
          if (piece.length - at - HEAD >= size) {
            take(piece.subarray(at + HEAD, at + HEAD + size), k);
            at += HEAD + size;
            continue;
          }
        }
        const n = Math.min(HEAD - headFill, piece.length - at);
        head.set(piece.subarray(at, at + n), headFill);
        headFill += n;
        at += n;
        if (headFill < HEAD) continue;
        const view = new DataView(head.buffer);
        keyLength = view.getUint32(0, true);
        frame = new Uint8Array(keyLength + view.getUint32(4, true));
        frameFill = 0;
        headFill = 0;
        if (frame.length === 0) {
          take(frame, keyLength);
          frame = null;
          continue;
        }
      }
      const n = Math.min(frame.length - frameFill, piece.length - at);
      frame.set(piece.subarray(at, at + n), frameFill);
      frameFill += n;
      at += n;
      if (frameFill === frame.length) {
        take(frame, keyLength);
        frame = null;
      }
    }
  }
  if (frame !== null || headFill > 0) throw new Error('the stored entries ended inside an entry');
  return entries;
}
