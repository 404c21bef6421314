import { useCallback, useEffect, useState } from 'react';
import { readLocal, writeLocal } from '../store/storage';
import { en } from './locales/en';
import type { LocaleKey } from './locales/keys';
import { zh } from './locales/zh';

export type { LocaleKey } from './locales/keys';

export type Locale = 'zh' | 'en';

export const LOCALE_STORAGE_KEY = 'veskora-locale';
export const LOCALE_CHANGE_EVENT = 'veskora-locale-change';

/**
 * Keys built at run time from data (a note's source, a card's difficulty, a
 * navigation entry, a legal section number). They are looked up like any other
 * key; one the tables lack shows as the key itself.
 */
export type DynamicKey =
  | `source.${string}`
  | `difficulty.${string}`
  | `sidebar.nav.${string}`
  | `legal.terms.s${number}`
  | `legal.terms.s${number}t`
  | `legal.privacy.s${number}`
  | `legal.privacy.s${number}t`;

export type TrValues = Record<string, string | number | boolean | null | undefined>;

const TABLES: Record<Locale, Readonly<Record<string, string>>> = { zh, en };

export function isLocale(value: unknown): value is Locale {
  return value === 'zh' || value === 'en';
}

/** Chinese unless the browser's preferred language is clearly something else. */
export function detectLocale(browserLanguage: string | undefined | null): Locale {
  const lang = (browserLanguage || 'zh').toLowerCase();
  return lang.startsWith('zh') ? 'zh' : 'en';
}

// The language as read in the current task. A render looks it up for every
// text it shows, and a read of storage each time adds up; any change of the
// setting is made in a task of its own, or through applyLocale, which drops it.
let readThisTask: Locale | null = null;

export function getLocale(): Locale {
  if (readThisTask) return readThisTask;
  const stored = readLocal(LOCALE_STORAGE_KEY);
  readThisTask = isLocale(stored) ? stored : detectLocale(typeof navigator === 'undefined' ? undefined : navigator.language);
  queueMicrotask(() => {
    readThisTask = null;
  });
  return readThisTask;
}

export function applyLocale(locale: Locale): void {
  readThisTask = null;
  writeLocal(LOCALE_STORAGE_KEY, locale);
  if (typeof document !== 'undefined') {
    document.documentElement.setAttribute('lang', locale === 'zh' ? 'zh-CN' : 'en');
  }
  if (typeof window !== 'undefined') window.dispatchEvent(new Event(LOCALE_CHANGE_EVENT));
}

function lookup(table: Readonly<Record<string, string>>, key: string): string | undefined {
  return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
}

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

export function tr(key: LocaleKey | DynamicKey, values?: TrValues): string {
  return trIn(getLocale(), key, values);
}

/**
 * The text of `key` in a language already read: for lists that render many
 * texts at once, where a read of the setting per text would add up.
 */
export function trIn(locale: Locale, key: LocaleKey | DynamicKey, values?: TrValues): string {
  const text = lookup(TABLES[locale], key) ?? lookup(TABLES.zh, key) ?? key;
  if (!values) return text;
  return text.replace(PLACEHOLDER, (whole, name: string) => {
    if (!Object.prototype.hasOwnProperty.call(values, name)) return whole;
    const value = values[name];
    return value === undefined ? whole : String(value);
  });
}

export interface LocaleApi {
  locale: Locale;
  t: typeof tr;
  setLocale: (locale: Locale) => void;
}

export function useLocale(): LocaleApi {
  // The page is rendered afresh over the prerendered one, never hydrated, so
  // the first render already shows the stored language: no second pass.
  const [locale, setLocaleState] = useState<Locale>(getLocale);
  useEffect(() => {
    // a change between the render and this subscription
    setLocaleState(getLocale());
    const onChange = () => setLocaleState(getLocale());
    window.addEventListener(LOCALE_CHANGE_EVENT, onChange);
    return () => window.removeEventListener(LOCALE_CHANGE_EVENT, onChange);
  }, []);
  const setLocale = useCallback((next: Locale) => {
    applyLocale(next);
    setLocaleState(next);
  }, []);
  return { locale, t: tr, setLocale };
}
