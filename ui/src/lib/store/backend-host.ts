import { hostBridge, invoke } from '../host/bridge';
import type { BackendCommit, BackendLoad, StoreBackend } from './backend';
import { readFramedEntries } from './framed-entries';

// The host keeps the entries in a SQLite file in its data directory
// (host/src/lib/commands_store.cpp). A load reads them as one compressed,
// framed body on the app scheme (host/src/lib/framed_entries.h): a command
// reply would carry every text escaped inside it, and every byte that crosses
// into the page costs more than inflating it.

function errorText(e: unknown): string {
  return typeof e === 'string' ? e : e instanceof Error ? e.message : String(e);
}

async function loadFramed(response: Response, each?: (key: string, value: string) => void): Promise<BackendLoad> {
  if (!response.ok) return { ok: false, error: (await response.text()) || `HTTP ${response.status}` };
  if (!response.body) return { ok: false, error: 'the stored entries came without a body' };
  return { ok: true, entries: await readFramedEntries(response.body.pipeThrough(new DecompressionStream('deflate')), each) };
}

export function hostBackend(): StoreBackend {
  return {
    kind: 'host',
    async load(each): Promise<BackendLoad> {
      try {
        const bridge = hostBridge();
        if (bridge?.readStore) return await loadFramed(await bridge.readStore(), each);
        const result = await invoke('store_load');
        const entries = new Map(result.entries);
        if (each) for (const [key, value] of entries) each(key, value);
        return { ok: true, entries };
      } catch (e) {
        return { ok: false, error: errorText(e) };
      }
    },
    async commit(puts, deletes): Promise<BackendCommit> {
      try {
        await invoke('store_commit', { puts, deletes });
        return { ok: true };
      } catch (e) {
        return { ok: false, error: errorText(e) };
      }
    },
  };
}
