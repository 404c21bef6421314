import { syncServerUrl } from '../service-address';
import { readLocal, removeLocal, writeLocal } from '../store/storage';
import type { StoreSnapshot } from '../store/types';

export const SESSION_TOKEN_KEY = 'veskora-auth-token';

/** The outcome of every service call; the wrapper never throws. */
export interface ApiResult<T = unknown> {
  ok: boolean;
  /** 0 when no response was obtained or no base URL is set. */
  status: number;
  /** Parsed body; null when empty or not JSON; absent on the wrapper's own refusals. */
  data?: T | null;
  error?: string;
}

export interface ApiRequestOptions {
  method?: string;
  body?: unknown;
  auth?: boolean;
}

/** A user record as the service sends it. */
export interface ServiceUser {
  name?: unknown;
  email?: unknown;
}

export type AccountResult = { ok: true; user: ServiceUser | null } | { ok: false; error?: string };

export interface SnapshotFetchResult {
  ok: boolean;
  status: number;
  data: unknown;
  updatedAt: string | null;
}

export function apiBaseUrl(): string {
  return syncServerUrl().trim();
}

export function isCloudConfigured(): boolean {
  const base = apiBaseUrl();
  return base.startsWith('http://') || base.startsWith('https://');
}

export function getSessionToken(): string | null {
  return readLocal(SESSION_TOKEN_KEY) || null;
}

export function setSessionToken(token: string): void {
  writeLocal(SESSION_TOKEN_KEY, token);
}

export function clearSessionToken(): void {
  removeLocal(SESSION_TOKEN_KEY);
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function errorText(status: number, body: unknown): string {
  if (isObject(body) && typeof body.error === 'string' && body.error) return body.error;
  return `HTTP ${status}`;
}

export async function apiRequest<T = unknown>(path: string, options: ApiRequestOptions = {}): Promise<ApiResult<T>> {
  const base = apiBaseUrl();
  if (!base) return { ok: false, status: 0, error: 'not configured' };

  const headers: Record<string, string> = {};
  const hasBody = options.body !== undefined;
  if (hasBody) headers['Content-Type'] = 'application/json';
  if (options.auth) {
    const token = getSessionToken();
    if (!token) return { ok: false, status: 401, error: 'unauthenticated' };
    headers.Authorization = `Bearer ${token}`;
  }

  let response: Response;
  try {
    response = await fetch(base + path, {
      method: options.method ?? 'GET',
      headers,
      body: hasBody ? JSON.stringify(options.body) : undefined,
    });
  } catch {
    return { ok: false, status: 0, error: 'network' };
  }

  let text = '';
  try {
    text = await response.text();
  } catch {
    text = '';
  }
  let data: unknown = null;
  if (text) {
    try {
      data = JSON.parse(text);
    } catch {
      data = null;
    }
  }
  if (response.status < 200 || response.status > 299) {
    return { ok: false, status: response.status, data: data as T | null, error: errorText(response.status, data) };
  }
  return { ok: true, status: response.status, data: data as T | null };
}

async function account(path: string, body: Record<string, string>): Promise<AccountResult> {
  const result = await apiRequest(path, { method: 'POST', body });
  // A success without a usable token is no sign-in: every later call would be
  // refused, so it is reported as a failure rather than stored as "undefined".
  if (result.ok && isObject(result.data) && typeof result.data.token === 'string' && result.data.token) {
    setSessionToken(result.data.token);
    const user = result.data.user;
    return { ok: true, user: isObject(user) ? user : null };
  }
  return { ok: false, error: result.ok ? undefined : result.error };
}

export function apiRegister(email: string, password: string, name: string): Promise<AccountResult> {
  return account('/api/auth/register', { email, password, name });
}

export function apiLogin(email: string, password: string): Promise<AccountResult> {
  return account('/api/auth/login', { email, password });
}

export async function apiLogout(): Promise<void> {
  if (getSessionToken()) await apiRequest('/api/auth/logout', { method: 'POST', auth: true });
  clearSessionToken();
}

export async function apiMe(): Promise<ServiceUser | null> {
  const result = await apiRequest('/api/auth/me', { auth: true });
  return result.ok && isObject(result.data) ? result.data : null;
}

export async function apiGetSnapshot(): Promise<SnapshotFetchResult> {
  const result = await apiRequest('/api/snapshot', { auth: true });
  if (result.ok && isObject(result.data)) {
    const updatedAt = result.data.updated_at;
    return {
      ok: true,
      status: result.status,
      data: result.data.data ?? null,
      updatedAt: typeof updatedAt === 'string' ? updatedAt : null,
    };
  }
  return { ok: result.ok, status: result.status, data: null, updatedAt: null };
}

export async function apiPutSnapshot(snapshot: StoreSnapshot): Promise<boolean> {
  return (await apiRequest('/api/snapshot', { method: 'PUT', auth: true, body: { data: snapshot } })).ok;
}

export async function apiDeleteSnapshot(): Promise<boolean> {
  return (await apiRequest('/api/snapshot', { method: 'DELETE', auth: true })).ok;
}

/** True when `base` answers as a running sync server; asked before the address is kept. */
export async function probeSyncServer(base: string, timeoutMs = 8000): Promise<boolean> {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), timeoutMs);
  try {
    const response = await fetch(`${base}/healthz`, { signal: abort.signal });
    if (!response.ok) return false;
    const body: unknown = await response.json();
    return isObject(body) && body.status === 'ok';
  } catch {
    return false;
  } finally {
    clearTimeout(timer);
  }
}
