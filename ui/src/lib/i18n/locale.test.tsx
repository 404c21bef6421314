import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { en } from './locales/en';
import { zh } from './locales/zh';
import { applyLocale, getLocale, LOCALE_CHANGE_EVENT, tr, trIn, useLocale } from './locale';

// Areas in table order with their key counts, as the product's texts are organised.
const AREAS: Array<[string, number]> = [
  ['common', 14], ['download', 1], ['source', 4], ['win', 4], ['editor', 2], ['time', 3], ['auth', 8],
  ['store', 9], ['storage', 5], ['sample', 4], ['md', 1], ['parse', 1], ['difficulty', 3], ['knowledge', 75], ['cards', 53],
  ['graph', 9], ['review', 29], ['stats', 30], ['srs', 5], ['sidebar', 19], ['frame', 1], ['search', 18], ['inbox', 20], ['extension', 4],
  ['capture', 66], ['capturePage', 7], ['ocr', 7], ['theme', 6], ['settings', 105], ['login', 34], ['legal', 41],
];
const PLACEHOLDER_NAMES = new Set(['n', 'name', 'title', 'cards', 'notes', 'projects', 'cur', 'total', 'msg', 'time', 'email', 'version', 'rating', 'date', 'passed', 'url']);

function placeholders(text: string): string[] {
  return [...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]).sort();
}

function setBrowserLanguage(lang: string | undefined) {
  vi.spyOn(navigator, 'language', 'get').mockReturnValue(lang as string);
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('tables', () => {
  it('hold the same keys in the same order, grouped by area', () => {
    const keys = Object.keys(zh);
    expect(Object.keys(en)).toEqual(keys);
    const runs: Array<[string, number]> = [];
    for (const key of keys) {
      const area = key.split('.')[0];
      const last = runs[runs.length - 1];
      if (last && last[0] === area) last[1]++;
      else runs.push([area, 1]);
    }
    expect(runs).toEqual(AREAS);
  });

  it('give every key a real text in both languages with matching placeholders', () => {
    for (const key of Object.keys(zh) as Array<keyof typeof zh>) {
      for (const text of [zh[key], en[key]]) {
        expect(text.trim(), key).not.toBe('');
        expect(text, key).not.toBe(key);
      }
      expect(placeholders(en[key]), key).toEqual(placeholders(zh[key]));
      for (const name of placeholders(zh[key])) expect(PLACEHOLDER_NAMES.has(name), `${key}: {${name}}`).toBe(true);
    }
  });

  it('name legal sections by number in the key and the heading', () => {
    for (const [doc, sections] of [['terms', 8], ['privacy', 9]] as const) {
      for (let n = 1; n <= sections; n++) {
        expect(tr(`legal.${doc}.s${n}t`)).not.toBe(`legal.${doc}.s${n}t`);
        expect(en[`legal.${doc}.s${n}t` as keyof typeof en].startsWith(`${n}. `)).toBe(true);
      }
      expect(zh[`legal.${doc}.s1` as keyof typeof zh]).toContain('Veskora');
      expect(en[`legal.${doc}.s1` as keyof typeof en]).toContain('Veskora');
    }
  });

  it('rejects a misspelt key at type-check time', () => {
    // @ts-expect-error: not a key of the tables
    expect(tr('common.confrim')).toBe('common.confrim');
  });
});

describe('tr', () => {
  it.each([
    ['zh', 'time.daysAgo', { n: 3 }, '3天前'],
    ['en', 'time.daysAgo', { n: 3 }, '3d ago'],
    ['zh', 'time.daysAgo', undefined, '{n}天前'],
    ['en', 'inbox.deleted', {}, 'Deleted "{title}"'],
    ['zh', 'inbox.deleted', { title: undefined }, '已删除「{title}」'],
    ['en', 'cards.clearArchived', { n: 0 }, 'Clear archive (0)'],
    ['en', 'knowledge.projectDeleted', { name: 'A', projects: 2, notes: 1 }, 'Deleted "A": 2 projects, 1 notes, {cards} cards'],
    ['zh', 'source.rss', { n: 1 }, 'source.rss'],
  ] as const)('%s %s %j → %s', (locale, key, values, expected) => {
    localStorage.setItem('veskora-locale', locale);
    expect(tr(key, values)).toBe(expected);
    // a language handed in wins over the stored one
    localStorage.setItem('veskora-locale', locale === 'zh' ? 'en' : 'zh');
    expect(trIn(locale, key, values)).toBe(expected);
  });

  it('falls back to Chinese for a key the English table lacks', () => {
    localStorage.setItem('veskora-locale', 'en');
    const table = en as Record<string, string>;
    const saved = table['md.image'];
    delete table['md.image'];
    try {
      expect(tr('md.image')).toBe('图片');
    } finally {
      table['md.image'] = saved;
    }
  });
});

describe('getLocale and applyLocale', () => {
  it.each([
    [null, 'en-US', 'en'],
    [null, 'zh-TW', 'zh'],
    [null, 'zh-HK', 'zh'],
    [null, 'en-GB', 'en'],
    [null, 'fr', 'en'],
    [null, 'ja', 'en'],
    [null, '', 'zh'],
    [null, undefined, 'zh'],
    ['EN', 'zh-CN', 'zh'],
    ['zh-CN', 'en-US', 'en'],
    ['en', 'zh-CN', 'en'],
    ['zh', 'en-US', 'zh'],
  ])('stored %s, browser %s → %s', (stored, browser, expected) => {
    if (stored !== null) localStorage.setItem('veskora-locale', stored);
    setBrowserLanguage(browser);
    expect(getLocale()).toBe(expected);
    expect(localStorage.getItem('veskora-locale')).toBe(stored);
  });

  it('stores, sets the language attribute and announces the change', () => {
    const seen = vi.fn();
    window.addEventListener(LOCALE_CHANGE_EVENT, seen);
    applyLocale('en');
    expect([localStorage.getItem('veskora-locale'), document.documentElement.lang, seen.mock.calls.length]).toEqual(['en', 'en', 1]);
    applyLocale('zh');
    expect([localStorage.getItem('veskora-locale'), document.documentElement.lang, seen.mock.calls.length]).toEqual(['zh', 'zh-CN', 2]);
    window.removeEventListener(LOCALE_CHANGE_EVENT, seen);
  });
});

describe('reading the setting', () => {
  const reads = () => vi.mocked(Storage.prototype.getItem).mock.calls.filter(([key]) => key === 'veskora-locale').length;

  it('reads storage once per task, and sees a change made later or through applyLocale at once', async () => {
    localStorage.setItem('veskora-locale', 'en');
    vi.spyOn(Storage.prototype, 'getItem');
    expect([getLocale(), tr('common.save'), getLocale()]).toEqual(['en', 'Save', 'en']);
    expect(reads()).toBe(1);
    // the next task sees a change made outside applyLocale
    localStorage.setItem('veskora-locale', 'zh');
    await new Promise((r) => setTimeout(r, 0));
    expect(tr('common.save')).toBe('保存');
    expect(reads()).toBe(2);
    applyLocale('en');
    expect(tr('common.save')).toBe('Save');
  });
});

describe('useLocale', () => {
  it('renders the stored language on the first render, once', async () => {
    localStorage.setItem('veskora-locale', 'en');
    (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
    const seen: string[] = [];
    function Probe() {
      const { locale } = useLocale();
      seen.push(locale);
      return null;
    }
    const root = createRoot(document.createElement('div'));
    await act(async () => root.render(<Probe />));
    expect(seen).toEqual(['en']);
    await act(async () => root.unmount());
  });


  it('follows applyLocale in every mounted component without a reload', async () => {
    localStorage.setItem('veskora-locale', 'zh');
    (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
    let api: ReturnType<typeof useLocale> | undefined;
    function Probe({ id }: { id: string }) {
      const l = useLocale();
      if (id === 'a') api = l;
      return <span id={id} data-locale={l.locale}>{l.t('common.save')}</span>;
    }
    const host = document.createElement('div');
    document.body.appendChild(host);
    const root = createRoot(host);
    await act(async () => root.render(<><Probe id="a" /><Probe id="b" /></>));
    expect(host.textContent).toBe('保存保存');
    await act(async () => applyLocale('en'));
    expect(host.textContent).toBe('SaveSave');
    expect(host.querySelector('#b')!.getAttribute('data-locale')).toBe('en');
    await act(async () => api!.setLocale('zh'));
    expect(host.textContent).toBe('保存保存');
    expect(localStorage.getItem('veskora-locale')).toBe('zh');
    await act(async () => root.unmount());
    host.remove();
  });
});
