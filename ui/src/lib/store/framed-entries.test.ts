import { describe, expect, it } from 'vitest';

import { readFramedEntries } from './framed-entries';
import { encodeFramedEntries as frames } from './framed-entries-fixture';

/** `body` arriving in pieces of at most `size` bytes (the last ones shorter). */
function stream(body: Uint8Array, size: number): ReadableStream<Uint8Array> {
  let at = 0;
  return new ReadableStream({
    pull(controller) {
      if (at >= body.length) return controller.close();
      // a copy, as the network gives: offsets inside the piece start at 0
      controller.enqueue(body.slice(at, at + size));
      at += size;
    },
  });
}

const ENTRIES: [string, string][] = [
  ['v', '2'],
  ['k/n/a-0', '[{"title":"间隔重复","body":"line\\nbreak"}]'],
  // a character of four UTF-8 bytes: a piece boundary can fall inside it
  ['k/c/a-1', '[{"q":"🦉 owl"}]'],
  ['empty', ''],
  ['o/c', '["a-1"]'],
];

describe('framed entries', () => {
  it('gives every entry in order, wherever the pieces break', async () => {
    const body = frames(ENTRIES);
    for (let size = 1; size <= body.length; size++) {
      const seen: [string, string][] = [];
      const entries = await readFramedEntries(stream(body, size), (k, v) => seen.push([k, v]));
      expect(seen, `pieces of ${size} bytes`).toEqual(ENTRIES);
      expect([...entries]).toEqual(ENTRIES);
    }
  });

  it('refuses a body that ends inside an entry', async () => {
    const body = frames(ENTRIES);
    for (const cut of [3, 8 + 1, body.length - 1]) {
      await expect(readFramedEntries(stream(body.slice(0, cut), 5)), `cut at ${cut}`).rejects.toThrow(/ended inside/);
    }
  });

  it('reads an empty body as no entries', async () => {
    expect((await readFramedEntries(stream(new Uint8Array(0), 4))).size).toBe(0);
  });
});
