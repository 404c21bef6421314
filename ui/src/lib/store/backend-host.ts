import { invoke } from '../host/bridge';
import type { BackendCommit, BackendLoad, StoreBackend } from './backend';

// The host keeps the entries in a SQLite file in its data directory; these
// are its two commands (host/src/lib/commands_store.cpp).

function errorText(e: unknown): string {
  return typeof e === 'string' ? e : e instanceof Error ? e.message : String(e);
}

export function hostBackend(): StoreBackend {
  return {
    kind: 'host',
    async load(each): Promise<BackendLoad> {
      try {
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
