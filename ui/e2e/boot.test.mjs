// The one real-browser check of the boot script: theme and language must be on
// the root element before the first frame is painted, on every page.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serveDir } from './static-server.mjs';
import { CHROMIUM_ARGS as ARGS } from './chromium.mjs';

const DIST = join(dirname(fileURLToPath(import.meta.url)), '..', 'dist');

// Runs at document creation: seeds storage for the case, then notes every
// change of the two root attributes and the time of the first paint.
function probe({ theme, locale }) {
  localStorage.clear();
  if (theme !== null) localStorage.setItem('veskora-theme', theme);
  if (locale !== null) localStorage.setItem('veskora-locale', locale);
  window.__changes = [];
  new MutationObserver((records) => {
    const at = performance.now();
    for (const r of records) window.__changes.push({ at, name: r.attributeName, value: r.target.getAttribute(r.attributeName) });
  }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-theme', 'lang'] });
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) if (e.name === 'first-paint') window.__firstPaint = e.startTime;
  }).observe({ type: 'paint', buffered: true });
}

// The root attributes as they stood when the first frame was painted.
async function atFirstPaint(page) {
  await page.waitForFunction(() => window.__firstPaint !== undefined);
  return page.evaluate(() => {
    const state = { theme: null, lang: 'zh-CN' };
    for (const c of window.__changes) {
      if (c.at > window.__firstPaint) break;
      if (c.name === 'data-theme') state.theme = c.value;
      else state.lang = c.value;
    }
    const first = document.body.firstElementChild;
    state.firstInBody = first.tagName + ':' + /veskora-theme/.test(first.textContent || '');
    return state;
  });
}

let server;
const contexts = new Map(); // browser language → browser with a fresh profile
const dirs = [];

// navigator.language is fixed per browser, so each language gets its own.
async function browserFor(browserLocale) {
  if (contexts.has(browserLocale)) return contexts.get(browserLocale);
  const dir = mkdtempSync(join(tmpdir(), 'veskora-boot-'));
  dirs.push(dir);
  const context = await chromium.launchPersistentContext(dir, {
    executablePath: '/usr/bin/chromium',
    args: ARGS,
    headless: true,
    locale: browserLocale,
  });
  contexts.set(browserLocale, context);
  return context;
}

async function firstFrame(context, path, seed, colorScheme) {
  const page = await context.newPage();
  await page.emulateMedia({ colorScheme });
  await page.addInitScript(probe, seed);
  await page.goto(server.url + path, { waitUntil: 'load' });
  const frame = await atFirstPaint(page);
  const storedLocale = await page.evaluate(() => localStorage.getItem('veskora-locale'));
  return { page, frame, storedLocale };
}

before(async () => {
  assert.ok(existsSync(join(DIST, 'index.html')), 'ui/dist is missing: run `npm run build` in ui/ first');
  // A slow style sheet widens any window in which a page could paint before the
  // boot script has run.
  server = await serveDir(DIST, { styleDelayMs: 150 });
});

after(async () => {
  for (const c of contexts.values()) await c.close();
  for (const d of dirs) rmSync(d, { recursive: true, force: true });
  await server?.close();
});

describe('boot script in a real browser', () => {
  const CASES = [
    // [browser language, system scheme, stored theme, stored locale, expected theme, lang, stored locale after]
    ['en-US', 'dark', null, null, 'dark', 'en', 'en'],
    ['en-US', 'light', null, null, 'light', 'en', 'en'],
    ['en-US', 'dark', 'light', 'zh', 'light', 'zh-CN', 'zh'],
    ['en-US', 'light', 'Dark', 'EN', 'light', 'en', 'en'],
    ['zh-CN', 'light', null, null, 'light', 'zh-CN', 'zh'],
    ['zh-CN', 'light', 'dark', 'en', 'dark', 'en', 'en'],
    ['zh-CN', 'dark', 'system', null, 'dark', 'zh-CN', 'zh'],
  ];
  for (const [browserLocale, scheme, theme, locale, expTheme, expLang, expStored] of CASES) {
    it(`browser ${browserLocale}, system ${scheme}, stored theme ${theme}, locale ${locale} → ${expTheme}, ${expLang}`, async () => {
      const context = await browserFor(browserLocale);
      const { page, frame, storedLocale } = await firstFrame(context, '/', { theme, locale }, scheme);
      assert.deepEqual(frame, { theme: expTheme, lang: expLang, firstInBody: 'SCRIPT:true' });
      assert.equal(storedLocale, expStored);
      await page.close();
    });
  }

  it('every kind of page carries the script first in its body', async () => {
    const context = await browserFor('en-US');
    for (const path of ['/knowledge', '/login', '/legal/privacy', '/capture', '/no-such-page']) {
      const { page, frame } = await firstFrame(context, path, { theme: 'dark', locale: 'zh' }, 'light');
      assert.deepEqual(frame, { theme: 'dark', lang: 'zh-CN', firstInBody: 'SCRIPT:true' }, path);
      await page.close();
    }
  });

  it('system mode follows a change of the system scheme without a reload; a fixed mode does not', async () => {
    const context = await browserFor('en-US');
    for (const [stored, afterFlip] of [[null, 'light'], ['dark', 'dark']]) {
      const { page } = await firstFrame(context, '/', { theme: stored, locale: 'en' }, 'dark');
      await page.emulateMedia({ colorScheme: 'light' });
      await page.waitForFunction((want) => document.documentElement.getAttribute('data-theme') === want, afterFlip);
      assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-theme')), afterFlip);
      await page.close();
    }
  });
});
