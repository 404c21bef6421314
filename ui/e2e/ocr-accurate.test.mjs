// The accurate OCR engine in Chromium against the web build: pictures with
// known Chinese and English lines come back as the host would assemble them,
// the models load once per page from our own server, pictures it cannot take
// are refused with the host's texts, and Settings switches the engine.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { collection, launchBrowser, openSeeded, serveWebBuild } from './frame-harness.mjs';

let server;
let browser;

before(async () => {
  server = await serveWebBuild();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// Opening the screenshot panel starts the accurate engine's load.
async function inbox(locale, extra = {}, { panel = true } = {}) {
  const opened = await openSeeded(browser.context, server.url, '/', {
    'veskora-locale': locale,
    'veskora-sample-asked': '1',
    'veskora-db-v1': collection(),
    ...extra,
  });
  await opened.page.waitForSelector('.capture-hero');
  if (panel) await opened.page.click('.capture-pill >> nth=1');
  return opened;
}

// Draws lines of text (each [text, x, y]) on a light or dark page and pastes
// the picture into the quick-capture box.
async function pasteLines(page, { width, height, lines, dark = false, px = 26 }) {
  await page.evaluate(
    async ({ width, height, lines, dark, px }) => {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const g = canvas.getContext('2d');
      g.fillStyle = dark ? '#1e1f24' : '#ffffff';
      g.fillRect(0, 0, width, height);
      g.fillStyle = dark ? '#e6e6e6' : '#1f2328';
      g.font = `${px}px "Noto Sans CJK SC", "DejaVu Sans", sans-serif`;
      g.textBaseline = 'top';
      for (const [text, x, y] of lines) g.fillText(text, x, y);
      const blob = await new Promise((ok) => canvas.toBlob(ok, 'image/png'));
      const data = new DataTransfer();
      data.items.add(new File([blob], 'shot.png', { type: 'image/png' }));
      const box = document.querySelector('.capture-input');
      box.focus();
      box.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    },
    { width, height, lines, dark, px },
  );
}

async function pasteBytes(page, bytes) {
  await page.evaluate(async (list) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(list)], 'odd.png', { type: 'image/png' }));
    const box = document.querySelector('.capture-input');
    box.focus();
    box.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, bytes);
}

const paragraphs = (page) => page.locator('.capture-edit-stage .rich-editor p').allTextContents();

async function toast(page) {
  await page.waitForSelector('.toast-message', { timeout: 120_000 });
  return page.locator('.toast-message').textContent();
}

// A PNG signature and header chunk stating the given size, with no pixels.
function pngHeader(width, height) {
  const b = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52];
  for (const v of [width, height]) b.push((v >>> 24) & 255, (v >>> 16) & 255, (v >>> 8) & 255, v & 255);
  return [...b, 8, 6, 0, 0, 0, 0, 0, 0, 0];
}

describe('accurate OCR in the browser', () => {
  it('reads Chinese and English lines in order, loading the models once and only from our server', async () => {
    const requests = [];
    const onRequest = (r) => requests.push(r.url());
    browser.context.on('request', onRequest);
    const { page, errors } = await inbox('zh');

    await pasteLines(page, {
      width: 760,
      height: 170,
      lines: [
        ['间隔重复让记忆更牢固', 24, 20],
        ['Spaced review keeps notes fresh', 24, 70],
        ['复习卡片，用时五分钟', 24, 120],
      ],
    });
    await page.waitForSelector('.capture-edit-stage', { timeout: 180_000 });
    // the editor fills in just after the stage opens
    await page.waitForFunction(() => document.querySelector('.capture-edit-stage .rich-editor p')?.textContent, null, { timeout: 30_000 });
    assert.equal(await page.locator('.stage-label').textContent(), '图片 OCR');
    assert.deepEqual(await paragraphs(page), ['间隔重复让记忆更牢固', 'Spaced review keeps notes fresh', '复习卡片，用时五分钟']);

    // a second picture, dark and with two pieces on each line, reuses the loaded
    // models; the blank between pieces stays only next to Latin text
    await page.click('.capture-edit-stage .btn-ghost.btn-icon');
    await page.waitForSelector('.capture-input');
    await pasteLines(page, {
      dark: true,
      width: 900,
      height: 120,
      lines: [
        ['收件箱', 24, 20],
        ['知识库', 600, 20],
        ['卡片', 24, 70],
        ['Cards', 600, 70],
      ],
    });
    await page.waitForFunction(() => document.querySelector('.capture-edit-stage .rich-editor')?.textContent.includes('Cards'), null, {
      timeout: 120_000,
    });
    assert.deepEqual(await paragraphs(page), ['收件箱知识库', '卡片 Cards']);

    browser.context.off('request', onRequest);
    const foreign = requests.filter((u) => !u.startsWith(server.url) && !u.startsWith('data:') && !u.startsWith('blob:'));
    assert.deepEqual(foreign, []);
    for (const file of ['/ocr/ppocr-v4/det.onnx', '/ocr/ppocr-v4/rec.onnx', '/ocr/ppocr-v4/keys.txt'])
      assert.equal(requests.filter((u) => u.endsWith(file)).length, 1, file);
    assert.ok(requests.some((u) => /\/assets\/ort-wasm-simd-threaded-[\w-]+\.wasm$/.test(u)), 'the runtime came from our build');
    assert.ok(!requests.some((u) => u.includes('/web-only/tesseract/')), 'the fast engine was not loaded');
    assert.deepEqual(errors, []);
    await page.close();
  });

  it('refuses pictures it cannot take with the same texts as the host, before loading any model', async () => {
    const requests = [];
    const onRequest = (r) => requests.push(new URL(r.url()).pathname);
    browser.context.on('request', onRequest);
    // the panel stays closed, so nothing but a picture would load the models
    const { page } = await inbox('zh', {}, { panel: false });
    const cases = [
      [pngHeader(40000, 40000), /^OCR 失败：图片解析失败: image of 40000 × 40000 pixels needs about 6400000000 bytes/],
      [pngHeader(0, 10), /^OCR 失败：图片尺寸为空$/],
      [[0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 3, 0, 3, 0, 0, 0], /^OCR 失败：图片解析失败: /],
      [[1, 2, 3, 4], /^OCR 失败：图片解析失败: not a PNG, JPEG, GIF or WebP image$/],
    ];
    for (const [bytes, text] of cases) {
      await pasteBytes(page, bytes);
      assert.match(await toast(page), text);
      await page.waitForSelector('.toast-message', { state: 'detached', timeout: 10_000 });
    }
    browser.context.off('request', onRequest);
    assert.deepEqual(requests.filter((p) => p.startsWith('/ocr/')), []);
    await page.close();
  });
});

describe('engine choice in Settings', () => {
  it('defaults to accurate for Chinese and fast for English, and keeps a choice', async () => {
    const settings = async (locale, extra = {}) => {
      const opened = await openSeeded(browser.context, server.url, '/settings', { 'veskora-locale': locale, 'veskora-sample-asked': '1', ...extra });
      await opened.page.waitForSelector('.ocr-engine-card');
      return opened.page;
    };
    const active = (page) => page.locator('.ocr-engine-card.active').getAttribute('data-engine');
    for (const [locale, engine] of [
      ['zh', 'accurate'],
      ['en', 'fast'],
    ]) {
      const page = await settings(locale);
      assert.equal(await active(page), engine, locale);
      await page.close();
    }

    const page = await settings('en');
    await page.click('.ocr-engine-card[data-engine="accurate"]');
    assert.equal(await active(page), 'accurate');
    assert.equal(await page.evaluate(() => localStorage.getItem('veskora-ocr-engine')), 'accurate');
    await page.reload();
    await page.waitForSelector('.ocr-engine-card');
    assert.equal(await active(page), 'accurate');
    await page.close();

    // the choice reaches the inbox: fast in a Chinese interface loads the in-page Tesseract
    const requests = [];
    const onRequest = (r) => requests.push(new URL(r.url()).pathname);
    browser.context.on('request', onRequest);
    const { page: inboxPage } = await inbox('zh', { 'veskora-ocr-engine': 'fast' });
    await pasteLines(inboxPage, { width: 400, height: 80, lines: [['Hello', 20, 20]] });
    await inboxPage.waitForSelector('.capture-edit-stage', { timeout: 180_000 });
    browser.context.off('request', onRequest);
    assert.ok(requests.some((p) => p.startsWith('/web-only/tesseract/')));
    assert.ok(!requests.some((p) => p.startsWith('/ocr/')));
    await inboxPage.close();
  });
});
