import { ANALYTICS_URL, API_BASE_URL, FETCH_PROXY_URL } from './config';
import { isDesktopApp } from './host/bridge';
import { readLocal, removeLocal, writeLocal } from './store/storage';

// Which sync server the page talks to. The build's addresses are the default;
// a page served by veskora-server talks to that server (it says where it is
// in /config.js); the desktop app talks to the server the user chose.

/** The desktop app's chosen sync server (absent: the build's). */
export const SYNC_SERVER_KEY = 'veskora-sync-server';

interface ServedConfig {
  serviceUrl?: unknown;
}

declare global {
  interface Window {
    __VESKORA_SERVICE__?: ServedConfig;
  }
}

export function normalizeServerUrl(text: string): string {
  return text.trim().replace(/\/+$/, '');
}

/** An http(s) address without credentials, query or fragment; null when it is none. */
export function parseServerUrl(text: string): string | null {
  const trimmed = normalizeServerUrl(text);
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  if (url.username || url.password || url.search || url.hash) return null;
  return normalizeServerUrl(url.origin + url.pathname);
}

function servedAddress(): string | null {
  if (typeof window === 'undefined') return null;
  const served = window.__VESKORA_SERVICE__;
  if (!served || typeof served !== 'object') return null;
  const named = typeof served.serviceUrl === 'string' ? parseServerUrl(served.serviceUrl) : null;
  return named ?? window.location.origin;
}

/** The user's choice inside the desktop app; null when none is set. */
export function chosenSyncServer(): string | null {
  if (!isDesktopApp()) return null;
  const stored = readLocal(SYNC_SERVER_KEY);
  return stored ? parseServerUrl(stored) : null;
}

/** Stores the choice; an empty text goes back to the build's address. */
export function setChosenSyncServer(url: string | null): boolean {
  return url ? writeLocal(SYNC_SERVER_KEY, url) : removeLocal(SYNC_SERVER_KEY);
}

function override(): string | null {
  return chosenSyncServer() ?? servedAddress();
}

/** The build's address of the sync service, before any choice. */
export function buildSyncServer(): string {
  return API_BASE_URL;
}

export function syncServerUrl(): string {
  return override() ?? API_BASE_URL;
}

export function fetchProxyUrl(): string {
  return override() ?? FETCH_PROXY_URL;
}

export function analyticsUrl(): string {
  return override() ?? ANALYTICS_URL;
}
