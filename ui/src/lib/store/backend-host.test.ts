import { afterEach, describe, expect, it } from 'vitest';

import { hostBackend } from './backend-host';

type Each = (key: string, value: string) => void;

/**
 * A host whose read hands `entries` over in batches of `batch`, then ends as
 * `end` says; its one-reply load gives `oneReply`, or fails without it.
 */
function withHost(entries: [string, string][], end: () => Promise<void> = async () => {}, batch = 2, oneReply?: [string, string][]): void {
  const readStore = async (each: Each) => {
    for (let i = 0; i < entries.length; i += batch) {
      // each batch arrives in a task of its own, as the host's calls do
      await new Promise((r) => setTimeout(r, 0));
      for (const [k, v] of entries.slice(i, i + batch)) each(k, v);
    }
    await end();
  };
  const invoke = (command: string) =>
    command === 'store_load' && oneReply ? Promise.resolve({ entries: oneReply }) : Promise.reject('no commands here');
  (window as unknown as { __VESKORA_HOST__: unknown }).__VESKORA_HOST__ = { readStore, invoke };
}

afterEach(() => {
  delete (window as unknown as { __VESKORA_HOST__?: unknown }).__VESKORA_HOST__;
});

const ENTRIES: [string, string][] = [
  ['v', '2'],
  ['k/n/a', '[{"t":"间隔重复 🦉"}]'],
  ['o/n', '["a"]'],
];

describe('the host backend load', () => {
  it('hands each entry over as it comes and gives them all at the end', async () => {
    withHost(ENTRIES);
    const seen: [string, string][] = [];
    const loaded = await hostBackend().load((k, v) => seen.push([k, v]));
    expect(loaded).toEqual({ ok: true, entries: new Map(ENTRIES) });
    expect(seen).toEqual(ENTRIES);
  });

  it.each([
    ['a failed read, with its text', () => Promise.reject('集合数据库读取失败: disk'), /读取失败: disk/],
    ['a page that went away', () => Promise.reject(new Error('the page went away during the read')), /went away/],
  ])('reports %s after some entries as a failed load, never a part of the collection', async (_what, end, error) => {
    withHost(ENTRIES, end);
    const loaded = await hostBackend().load();
    expect(loaded.ok).toBe(false);
    if (!loaded.ok) expect(loaded.error).toMatch(error);
  });

  it('falls back to the one-reply load when the streamed read fails, and gives only what that reply holds', async () => {
    const stored: [string, string][] = [...ENTRIES, ['u', '{"name":"林"}']];
    withHost(ENTRIES, () => Promise.reject('the page did not take the stored entries: unhandled'), 2, stored);
    const seen = new Map<string, string>();
    const loaded = await hostBackend().load((k, v) => seen.set(k, v));
    expect(loaded).toEqual({ ok: true, entries: new Map(stored) });
    expect(seen).toEqual(new Map(stored));
  });

  it('fails outside the desktop app instead of reading an empty collection', async () => {
    expect((await hostBackend().load()).ok).toBe(false);
  });
});
