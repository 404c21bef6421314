import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bootScript } from './boot-script';
import { applyTheme, getThemeMode, THEME_CHANGE_EVENT } from './theme';

// A controllable "(prefers-color-scheme: dark)" query.
function fakeSystem(dark: boolean) {
  const listeners: Array<(e: { matches: boolean }) => void> = [];
  const query = {
    matches: dark,
    addEventListener: (_: string, fn: (e: { matches: boolean }) => void) => listeners.push(fn),
    removeEventListener: () => {},
  };
  window.matchMedia = vi.fn(() => query) as unknown as typeof window.matchMedia;
  return {
    flip(nowDark: boolean) {
      query.matches = nowDark;
      for (const fn of listeners) fn({ matches: nowDark });
    },
  };
}

function installHost(setTheme: (t: string | null) => unknown) {
  (window as unknown as { __VESKORA_HOST__?: unknown }).__VESKORA_HOST__ = { setTheme: vi.fn(setTheme) };
  return (window as unknown as { __VESKORA_HOST__: { setTheme: ReturnType<typeof vi.fn> } }).__VESKORA_HOST__.setTheme;
}

const root = document.documentElement;

beforeEach(() => {
  localStorage.clear();
  root.removeAttribute('data-theme');
  root.setAttribute('lang', 'zh-CN');
});
afterEach(() => {
  vi.restoreAllMocks();
  delete (window as unknown as { __VESKORA_HOST__?: unknown }).__VESKORA_HOST__;
});

describe('getThemeMode', () => {
  it.each([
    [null, 'system'],
    ['light', 'light'],
    ['dark', 'dark'],
    ['system', 'system'],
    ['Dark', 'system'],
    ['', 'system'],
  ])('stored %s → %s', (stored, mode) => {
    if (stored !== null) localStorage.setItem('veskora-theme', stored);
    expect(getThemeMode()).toBe(mode);
  });
});

describe('applyTheme', () => {
  it.each([
    ['light', true, 'light', 'light'],
    ['dark', false, 'dark', 'dark'],
    ['system', true, 'dark', null],
    ['system', false, 'light', null],
  ] as const)('%s with a dark system %s applies %s and asks the host for %s', (mode, dark, applied, native) => {
    fakeSystem(dark);
    const setTheme = installHost(() => Promise.resolve());
    const raised = vi.fn();
    window.addEventListener(THEME_CHANGE_EVENT, raised);
    applyTheme(mode);
    window.removeEventListener(THEME_CHANGE_EVENT, raised);
    expect(localStorage.getItem('veskora-theme')).toBe(mode);
    expect(root.getAttribute('data-theme')).toBe(applied);
    expect(setTheme).toHaveBeenCalledWith(native);
    expect(raised).not.toHaveBeenCalled();
  });

  it('ignores a host that rejects or throws', async () => {
    fakeSystem(false);
    installHost(() => Promise.reject(new Error('no window')));
    expect(() => applyTheme('dark')).not.toThrow();
    installHost(() => {
      throw new Error('gone');
    });
    expect(() => applyTheme('light')).not.toThrow();
    expect(root.getAttribute('data-theme')).toBe('light');
  });

  it('resetting preferences stores system again', () => {
    fakeSystem(false);
    localStorage.setItem('veskora-theme', 'dark');
    localStorage.removeItem('veskora-theme');
    applyTheme('system');
    expect(localStorage.getItem('veskora-theme')).toBe('system');
    expect(getThemeMode()).toBe('system');
  });
});

describe('boot script', () => {
  it.each([
    [null, false, 'light'],
    [null, true, 'dark'],
    ['Dark', true, 'dark'],
    ['Dark', false, 'light'],
    ['light', true, 'light'],
    ['dark', false, 'dark'],
  ])('stored %s, dark system %s → %s', (stored, dark, applied) => {
    if (stored !== null) localStorage.setItem('veskora-theme', stored);
    fakeSystem(dark);
    bootScript();
    expect(root.getAttribute('data-theme')).toBe(applied);
  });

  it.each([
    ['system', ['light', 'dark']],
    ['dark', ['dark', 'dark']],
    ['light', ['light', 'light']],
  ] as const)('in mode %s a system change to light, then to dark, gives %j', (mode, expected) => {
    localStorage.setItem('veskora-theme', mode);
    const system = fakeSystem(mode === 'light');
    bootScript();
    system.flip(false);
    const afterLight = root.getAttribute('data-theme');
    system.flip(true);
    expect([afterLight, root.getAttribute('data-theme')]).toEqual(expected);
  });

  it('picks up a later choice of system without a reload', () => {
    localStorage.setItem('veskora-theme', 'dark');
    const system = fakeSystem(false);
    bootScript();
    system.flip(false);
    expect(root.getAttribute('data-theme')).toBe('dark');
    localStorage.setItem('veskora-theme', 'system');
    system.flip(false);
    expect(root.getAttribute('data-theme')).toBe('light');
  });

  it.each([
    ['light', 'light'],
    [null, null],
  ])('asks the host for %s and survives its failure', (stored, native) => {
    if (stored) localStorage.setItem('veskora-theme', stored);
    fakeSystem(true);
    const setTheme = installHost(() => {
      throw new Error('bridge down');
    });
    bootScript();
    expect(setTheme).toHaveBeenCalledWith(native);
    expect(root.getAttribute('data-theme')).toBe(stored ?? 'dark');
  });

  it.each([
    [null, 'en-US', 'en', 'en'],
    [null, 'zh-TW', 'zh-CN', 'zh'],
    [null, 'fr', 'en', 'en'],
    ['zh', 'en-US', 'zh-CN', 'zh'],
    ['EN', 'en-GB', 'en', 'en'],
  ])('language: stored %s, browser %s → lang %s, stored %s', (stored, browser, lang, after) => {
    if (stored !== null) localStorage.setItem('veskora-locale', stored);
    vi.spyOn(navigator, 'language', 'get').mockReturnValue(browser);
    fakeSystem(false);
    bootScript();
    expect(root.getAttribute('lang')).toBe(lang);
    expect(localStorage.getItem('veskora-locale')).toBe(after);
  });

  it('unreadable storage shows light and leaves the language at zh-CN', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('blocked', 'SecurityError');
    });
    vi.spyOn(navigator, 'language', 'get').mockReturnValue('en-US');
    fakeSystem(true);
    bootScript();
    expect(root.getAttribute('data-theme')).toBe('light');
    expect(root.getAttribute('lang')).toBe('zh-CN');
  });
});
