import { readLocal, removeLocal, writeLocal } from '../store/storage';

export const AUTH_USER_KEY = 'veskora-auth';
export const AUTH_CHANGE_EVENT = 'veskora-auth-change';

/** The signed-in user as the screens show it. */
export interface AuthUser {
  name: string;
  email: string;
}

export function getAuthUser(): AuthUser | null {
  const text = readLocal(AUTH_USER_KEY);
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    if (typeof value !== 'object' || value === null) return null;
    const { name, email } = value as Record<string, unknown>;
    return typeof name === 'string' && typeof email === 'string' ? { name, email } : null;
  } catch {
    return null;
  }
}

function announce(): void {
  if (typeof window !== 'undefined') window.dispatchEvent(new Event(AUTH_CHANGE_EVENT));
}

// Unlike the token, a failed write here reaches the caller: the profile form
// must not report a name as saved when it was not.
export function setAuthUser(user: AuthUser): void {
  if (!writeLocal(AUTH_USER_KEY, JSON.stringify(user))) throw new Error('could not store the signed-in user');
  announce();
}

export function clearAuthUser(): void {
  if (!removeLocal(AUTH_USER_KEY)) throw new Error('could not remove the signed-in user');
  announce();
}
