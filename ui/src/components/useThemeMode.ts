import { useEffect, useState } from 'react';
import { applyTheme, getThemeMode, THEME_CHANGE_EVENT, type ThemeMode } from '../lib/i18n';

/** The stored theme mode, following changes made anywhere in the page, and a chooser that applies and announces one. */
export function useThemeMode(): [ThemeMode, (mode: ThemeMode) => void] {
  const [mode, setMode] = useState<ThemeMode>('system');
  useEffect(() => {
    setMode(getThemeMode());
    const onChange = () => setMode(getThemeMode());
    window.addEventListener(THEME_CHANGE_EVENT, onChange);
    return () => window.removeEventListener(THEME_CHANGE_EVENT, onChange);
  }, []);
  const choose = (next: ThemeMode) => {
    applyTheme(next);
    setMode(next);
    window.dispatchEvent(new Event(THEME_CHANGE_EVENT));
  };
  return [mode, choose];
}
