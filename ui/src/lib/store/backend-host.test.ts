import { afterEach, describe, expect, it } from 'vitest';

import { hostBackend } from './backend-host';
import { encodeFramedEntries } from './framed-entries-fixture';

// The body as the host sends it: framed entries in one zlib stream.
function body(entries: [string, string][], cut?: number): ReadableStream<Uint8Array> {
  return new Response(encodeFramedEntries(entries).slice(0, cut)).body!.pipeThrough(new CompressionStream('deflate'));
}

function withHost(readStore: () => Promise<Response>): void {
  (window as unknown as { __VESKORA_HOST__: unknown }).__VESKORA_HOST__ = { readStore, invoke: () => Promise.reject('no commands here') };
}

afterEach(() => {
  delete (window as unknown as { __VESKORA_HOST__?: unknown }).__VESKORA_HOST__;
});

describe('the host backend load', () => {
  it('inflates the framed body and hands each entry over as it comes', async () => {
    const entries: [string, string][] = [
      ['v', '2'],
      ['k/n/a', '[{"t":"间隔重复 🦉"}]'],
      ['o/n', '["a"]'],
    ];
    withHost(async () => new Response(body(entries)));
    const seen: [string, string][] = [];
    const loaded = await hostBackend().load((k, v) => seen.push([k, v]));
    expect(loaded).toEqual({ ok: true, entries: new Map(entries) });
    expect(seen).toEqual(entries);
  });

  it.each([
    ['a refusal, with its text', async () => new Response('集合数据库读取失败: disk', { status: 500 }), /读取失败: disk/],
    ['a body that is not compressed', async () => new Response('plain text'), /./],
    ['a body cut inside an entry', async () => new Response(body([['k/n/a', '[1,2,3]']], 12)), /ended inside/],
    ['a request that fails', () => Promise.reject(new TypeError('Load failed')), /Load failed/],
  ])('reports %s as a failed load', async (_what, readStore, error) => {
    withHost(readStore);
    const loaded = await hostBackend().load();
    expect(loaded.ok).toBe(false);
    if (!loaded.ok) expect(loaded.error).toMatch(error);
  });
});
