import { hostBridge, invoke } from '../host/bridge';
import type { BackendCommit, BackendLoad, Entries, StoreBackend } from './backend';

// The host keeps the entries in a SQLite file in its data directory
// (host/src/lib/commands_store.cpp). A load gets them as strings made in the
// page's web process (host/src/platform/linux/page_extension.cpp), one batch
// at a time as the host reads them: a command reply would carry every text
// escaped, and decoding bytes on the page's thread costs more than parsing.

function errorText(e: unknown): string {
  return typeof e === 'string' ? e : e instanceof Error ? e.message : String(e);
}

/**
 * The entries in one command reply: slower, but it needs nothing in the web
 * process, so a page whose reader is missing (its file could not be written)
 * still gets the collection. A failure here reports the first way's reason.
 */
async function loadInOneReply(each: ((key: string, value: string) => void) | undefined, firstError: string): Promise<BackendLoad> {
  try {
    const { entries: list } = await invoke('store_load');
    const entries: Entries = new Map();
    for (const [key, value] of list) {
      entries.set(key, value);
      each?.(key, value);
    }
    return { ok: true, entries };
  } catch {
    return { ok: false, error: firstError };
  }
}

export function hostBackend(): StoreBackend {
  return {
    kind: 'host',
    async load(each): Promise<BackendLoad> {
      const bridge = hostBridge();
      if (!bridge) return { ok: false, error: 'not inside the desktop app' };
      const entries: Entries = new Map();
      try {
        await bridge.readStore((key, value) => {
          entries.set(key, value);
          each?.(key, value);
        });
        return { ok: true, entries };
      } catch (e) {
        return loadInOneReply(each, errorText(e));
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
