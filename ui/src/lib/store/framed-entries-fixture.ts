/** For tests: the framed body the host sends for `entries` (see framed-entries.ts), uncompressed. */
export function encodeFramedEntries(entries: [string, string][]): Uint8Array {
  const enc = new TextEncoder();
  const parts: number[] = [];
  for (const [key, value] of entries) {
    const k = enc.encode(key);
    const v = enc.encode(value);
    const head = new DataView(new ArrayBuffer(8));
    head.setUint32(0, k.length, true);
    head.setUint32(4, v.length, true);
    parts.push(...new Uint8Array(head.buffer), ...k, ...v);
  }
  return Uint8Array.from(parts);
}
