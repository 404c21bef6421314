import type { Entries, EntryValue } from './backend';

// The layout of collections stored before records were kept in chunks: one
// entry per record ("r/<list>/<key>") and the record keys of each list in
// order ("o/<list>"), under version "1". Read once, to move it into chunks.

export const V1_VERSION_TEXT = '1';

/**
 * The lists stored in `entries` by their short names, and the keys the old
 * layout used (removed once the collection is written in chunks); null when
 * an entry cannot be read.
 */
export function decodeV1(entries: Entries<EntryValue>, lists: readonly string[]): { lists: Map<string, unknown[]>; keys: string[] } | null {
  const out = new Map<string, unknown[]>();
  try {
    for (const list of lists) {
      const orderText = entries.get(`o/${list}`) ?? '[]';
      if (typeof orderText !== 'string') return null;
      const order: unknown = JSON.parse(orderText);
      if (!Array.isArray(order)) return null;
      const items: unknown[] = [];
      const byKey = new Map<string, unknown>();
      for (const key of order) {
        if (typeof key !== 'string') return null;
        let item = byKey.get(key);
        if (item === undefined) {
          const text = entries.get(`r/${list}/${key}`);
          // Another tab may have removed it after writing this order.
          if (text === undefined) continue;
          if (typeof text !== 'string') return null;
          item = JSON.parse(text);
          byKey.set(key, item);
        }
        items.push(item);
      }
      out.set(list, items);
    }
  } catch {
    return null;
  }
  return { lists: out, keys: [...entries.keys()].filter((k) => k.startsWith('r/')) };
}
