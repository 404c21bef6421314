import { analyticsUrl } from '../service-address';
import { isDesktopApp } from '../host/bridge';
import { tryReadLocal, tryReadSession, writeLocal, writeSession } from '../store/storage';

// Fire-and-forget usage events: one small JSON record per event, nothing
// queued, retried or read back. With no collector configured nothing is sent
// and no identifier is ever made.

export const ANON_ID_KEY = '__veskora_analytics_anon_id';
export const SESSION_ID_KEY = '__veskora_analytics_session';

export type UsageEventType = 'page_view' | 'identify' | 'card_created' | 'note_created';

interface AnalyticsContext {
  endpoint: string;
  site: 'desktop' | 'web';
  userId: string | null;
  loginProvider: string | null;
}

export interface UsageEvent {
  event_type: string;
  user_id: string | null;
  anonymous_id: string;
  session_id: string;
  site: 'desktop' | 'web';
  metadata: Record<string, unknown> | null;
  referrer: string | null;
}

let context: AnalyticsContext | null = null;
let anonId: string | null = null;
let sessionId: string | null = null;

function endpoint(): string {
  return analyticsUrl().trim();
}

function ensureContext(): AnalyticsContext {
  if (!context) {
    context = { endpoint: endpoint(), site: isDesktopApp() ? 'desktop' : 'web', userId: null, loginProvider: null };
  }
  return context;
}

/** A random version-4 UUID in lower-case hex. */
export function uuidV4(): string {
  const bytes = new Uint8Array(16);
  const c = typeof globalThis.crypto !== 'undefined' ? globalThis.crypto : undefined;
  if (c && typeof c.getRandomValues === 'function') c.getRandomValues(bytes);
  else for (let i = 0; i < 16; i++) bytes[i] = Math.floor(Math.random() * 256);
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** Reads the id, or makes and stores one; null when the storage cannot be used. */
function storedId(kind: 'local' | 'session', key: string): string | null {
  const read = kind === 'local' ? tryReadLocal(key) : tryReadSession(key);
  if (!read.ok) return null;
  if (read.value) return read.value;
  const id = uuidV4();
  const ok = kind === 'local' ? writeLocal(key, id) : writeSession(key, id);
  return ok ? id : null;
}

function ids(): { anonymous: string; session: string } | null {
  anonId ??= storedId('local', ANON_ID_KEY);
  sessionId ??= storedId('session', SESSION_ID_KEY);
  if (!anonId || !sessionId) return null;
  return { anonymous: anonId, session: sessionId };
}

function send(url: string, body: string): void {
  try {
    if (typeof navigator !== 'undefined' && typeof navigator.sendBeacon === 'function') {
      // A string body goes out as text/plain, which needs no CORS preflight.
      if (navigator.sendBeacon(url, body)) return;
    }
  } catch {
    // fall through to the keep-alive request
  }
  try {
    fetch(url, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body, keepalive: true }).catch(
      () => {},
    );
  } catch {
    // events sent while offline are lost
  }
}

export async function track(eventType: UsageEventType, metadata: Record<string, unknown> = {}): Promise<void> {
  if (!endpoint()) return;
  const ctx = ensureContext();
  const id = ids();
  if (!id) return;
  const referrer = typeof document !== 'undefined' && document.referrer ? document.referrer : null;
  const event: UsageEvent = {
    event_type: eventType,
    user_id: ctx.userId,
    anonymous_id: id.anonymous,
    session_id: id.session,
    site: ctx.site,
    metadata: Object.keys(metadata).length > 0 ? metadata : null,
    referrer,
  };
  send(ctx.endpoint + '/event', JSON.stringify(event));
}

export function identifyUser(userId: string, loginProvider = 'email'): void {
  if (!endpoint()) return;
  const ctx = ensureContext();
  ctx.userId = userId;
  ctx.loginProvider = loginProvider;
  void track('identify', { user_id: userId, login_provider: loginProvider });
}

export function initAnalytics(): void {
  if (!endpoint()) return;
  void track('page_view', {
    path: typeof location !== 'undefined' ? location.pathname : '',
    title: typeof document !== 'undefined' ? document.title : '',
  });
}

