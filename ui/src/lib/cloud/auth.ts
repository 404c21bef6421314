import { tr } from '../i18n';
import { apiLogin, apiLogout, apiMe, apiRegister, getSessionToken, clearSessionToken, type AccountResult } from './api';
import { identifyUser } from './analytics';
import { clearAuthUser, getAuthUser, setAuthUser } from './session';

/** `error` is a message in the current language. */
export interface AuthOutcome {
  ok: boolean;
  error?: string;
}

const AUTH_ERRORS: [test: (text: string) => boolean, key: Parameters<typeof tr>[0]][] = [
  [(t) => t.includes('invalid login credentials'), 'auth.errInvalidCredentials'],
  [(t) => t.includes('already registered'), 'auth.errAlreadyRegistered'],
  [(t) => t.includes('password should be at least'), 'auth.errPasswordShort'],
  [(t) => t.includes('not confirmed'), 'auth.errNotConfirmed'],
  [(t) => t.includes('rate limit'), 'auth.errRateLimit'],
  [(t) => t.includes('failed to fetch') || t.includes('network'), 'auth.errNetwork'],
  [(t) => t.includes('email address') && t.includes('invalid'), 'auth.errEmailInvalid'],
];

/** A service or wrapper error text to a message for the login screen. */
export function mapAuthError(text: string): string {
  const lower = text.toLowerCase();
  for (const [test, key] of AUTH_ERRORS) if (test(lower)) return tr(key);
  return tr('auth.errGeneric');
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function finishSignIn(result: AccountResult): AuthOutcome {
  if (!result.ok) return { ok: false, error: result.error ? mapAuthError(result.error) : tr('auth.errGeneric') };
  if (result.user) {
    const email = text(result.user.email);
    setAuthUser({ name: text(result.user.name), email });
    identifyUser(email);
  }
  return { ok: true };
}

export async function signInCloud(email: string, password: string): Promise<AuthOutcome> {
  return finishSignIn(await apiLogin(email, password));
}

/** The service answers a registration with a token, so this signs in too. */
export async function signUpCloud(email: string, password: string, name: string): Promise<AuthOutcome> {
  return finishSignIn(await apiRegister(email, password, name));
}

/** Ends the session; the collection, the sync stamps and usage ids stay. */
export async function signOutCloud(): Promise<void> {
  await apiLogout();
  clearAuthUser();
}

let sessionChecked = false;

/** Checks the stored session against the service, once per document, in the background. */
export function initAuthSync(): void {
  if (sessionChecked) return;
  sessionChecked = true;
  void checkSession();
}

async function checkSession(): Promise<void> {
  if (!getSessionToken()) return;
  const user = await apiMe();
  try {
    if (!user) {
      clearSessionToken();
      clearAuthUser();
      return;
    }
    const email = text(user.email);
    const current = getAuthUser();
    if (!current || current.email !== email) setAuthUser({ email, name: text(user.name) });
    identifyUser(email);
  } catch {
    // storage refused the change; the next document load checks again
  }
}
