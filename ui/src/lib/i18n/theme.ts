import { hostBridge } from '../host/bridge';
import { readLocal, writeLocal } from '../store/storage';

export type ThemeMode = 'light' | 'dark' | 'system';
export type AppliedTheme = 'light' | 'dark';

export const THEME_STORAGE_KEY = 'veskora-theme';
export const THEME_CHANGE_EVENT = 'veskora-theme-change';
const DARK_QUERY = '(prefers-color-scheme: dark)';

export function getThemeMode(): ThemeMode {
  const stored = readLocal(THEME_STORAGE_KEY);
  return stored === 'light' || stored === 'dark' ? stored : 'system';
}

function systemPrefersDark(): boolean {
  try {
    return typeof window.matchMedia === 'function' && window.matchMedia(DARK_QUERY).matches;
  } catch {
    return false;
  }
}

export function resolveTheme(mode: ThemeMode): AppliedTheme {
  if (mode === 'light' || mode === 'dark') return mode;
  return systemPrefersDark() ? 'dark' : 'light';
}

/** Stores and applies the mode. Raises nothing: the switcher that called it does. */
export function applyTheme(mode: ThemeMode): void {
  writeLocal(THEME_STORAGE_KEY, mode);
  document.documentElement.setAttribute('data-theme', resolveTheme(mode));
  const bridge = hostBridge();
  if (!bridge) return;
  // The native frame follows in the background; the page never waits for it.
  try {
    Promise.resolve(bridge.setTheme(mode === 'system' ? null : mode)).catch(() => {});
  } catch {
    // a host that cannot set its theme keeps its frame as it is
  }
}
