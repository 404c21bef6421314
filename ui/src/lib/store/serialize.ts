import type { LazyText } from './storage';

// The whole collection is serialised on every save, yet a save usually
// follows a change to one record. The text of each record is kept with the
// values it was made from; a record whose values are all still the same (by
// identity, walked to every nested value, since screens change records in
// place) reuses its text. The result is always exactly JSON.stringify's.

interface Entry {
  json: string;
  /** The record's values in walk order: keys, leaves, and array lengths. */
  values: unknown[];
}

const MAX_DEPTH = 32;

// Markers that no record value can be.
const ARRAY_END = Symbol('array end');
const OBJECT_END = Symbol('object end');

/** Walks `value` like JSON.stringify would, appending what it reads; false when it cannot be cached. */
function record(value: unknown, out: unknown[], depth: number): boolean {
  if (typeof value !== 'object' || value === null) {
    out.push(value);
    return true;
  }
  if (depth > MAX_DEPTH) return false;
  if (Array.isArray(value)) {
    if (Object.getPrototypeOf(value) !== Array.prototype) return false;
    out.push(value.length);
    for (let i = 0; i < value.length; i++) if (!record(value[i], out, depth + 1)) return false;
    out.push(ARRAY_END);
    return true;
  }
  const proto = Object.getPrototypeOf(value);
  if (proto !== Object.prototype && proto !== null) return false;
  for (const key in value) {
    if (key === 'toJSON') return false;
    out.push(key);
    if (!record((value as Record<string, unknown>)[key], out, depth + 1)) return false;
  }
  out.push(OBJECT_END);
  return true;
}

let at = 0;

/** Whether `value` reads as `values` from index `at` on (advancing `at`). */
function same(value: unknown, values: unknown[], depth: number): boolean {
  if (typeof value !== 'object' || value === null) return Object.is(value, values[at++]);
  if (depth > MAX_DEPTH) return false;
  if (Array.isArray(value)) {
    if (Object.getPrototypeOf(value) !== Array.prototype || values[at++] !== value.length) return false;
    for (let i = 0; i < value.length; i++) if (!same(value[i], values, depth + 1)) return false;
    return values[at++] === ARRAY_END;
  }
  const proto = Object.getPrototypeOf(value);
  if (proto !== Object.prototype && proto !== null) return false;
  for (const key in value) {
    if (values[at++] !== key) return false;
    if (!same((value as Record<string, unknown>)[key], values, depth + 1)) return false;
  }
  return values[at++] === OBJECT_END;
}

/** JSON.stringify of a list element, from the kept text when the element is unchanged. */
function elementJson(cache: WeakMap<object, Entry>, item: unknown): string {
  if (typeof item === 'object' && item !== null) {
    const entry = cache.get(item);
    if (entry) {
      at = 0;
      if (same(item, entry.values, 0) && at === entry.values.length) return entry.json;
    }
    const values: unknown[] = [];
    const cacheable = record(item, values, 0);
    const json = JSON.stringify(item) ?? 'null';
    if (cacheable) cache.set(item, { json, values });
    else cache.delete(item);
    return json;
  }
  return JSON.stringify(item) ?? 'null';
}

/**
 * A serialiser for one collection over time; its memory goes with the records
 * it saw. The text is joined from its pieces only when it is read.
 */
export function createCollectionSerializer(): (snapshot: object) => LazyText {
  // A record is entered only once JSON.stringify has written it, so a save
  // that throws (a cycle, a BigInt) leaves no wrong entry behind.
  const cache = new WeakMap<object, Entry>();
  return (snapshot) => serialize(cache, snapshot);
}

/**
 * JSON.stringify(snapshot) for a plain object whose lists are arrays of
 * records: every top-level array is written element by element.
 */
function serialize(cache: WeakMap<object, Entry>, snapshot: object): LazyText {
  if (Object.getPrototypeOf(snapshot) !== Object.prototype || 'toJSON' in snapshot) return JSON.stringify(snapshot);
  const out: string[] = [];
  let length = 0;
  const put = (piece: string) => {
    out.push(piece);
    length += piece.length;
  };
  for (const key in snapshot) {
    const value = (snapshot as Record<string, unknown>)[key];
    const list = Array.isArray(value) && Object.getPrototypeOf(value) === Array.prototype;
    const json = list ? '' : JSON.stringify(value);
    if (json === undefined) continue;
    put(out.length ? ',' : '{');
    put(JSON.stringify(key) + ':');
    if (!list) {
      put(json);
      continue;
    }
    put('[');
    for (let i = 0; i < value.length; i++) {
      if (i) put(',');
      put(elementJson(cache, value[i]));
    }
    put(']');
  }
  put(out.length ? '}' : '{}');
  let text: string | null = null;
  // one join: the text is copied once, however large
  return { length, toString: () => (text ??= out.join('')) };
}
