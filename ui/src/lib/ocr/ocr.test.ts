import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HostBridge } from '../host/bridge';
import { applyLocale } from '../i18n/locale';
import { recognizeImageText, type OcrHooks } from './recognize';
import { ocrDefaultTitle, progressText, textToParagraphHtml } from './text';
import { webOcrImage } from './web-engine';

vi.mock('./web-engine', () => ({ webOcrImage: vi.fn() }));

const locale = applyLocale;
afterEach(() => {
  localStorage.clear();
  delete window.__VESKORA_HOST__;
});

describe('textToParagraphHtml', () => {
  it.each([
    ['lines with CR LF, a blank line and leading blanks', 'a\r\n\r\n  b < c\r\n', '<p>a</p><p>b &lt; c</p>'],
    ['escapes & first, then < > "', 'x &lt; "q" > y', '<p>x &amp;lt; &quot;q&quot; &gt; y</p>'],
    ['nothing but blanks', ' \n\t\n ', ''],
  ])('%s', (_n, text, html) => expect(textToParagraphHtml(text)).toBe(html));
});

describe('OCR texts', () => {
  it.each([
    ['zh', { status: 'loading language traineddata', progress: 0.5 }, '加载中文语言包 50%'],
    ['en', { status: 'loading language traineddata', progress: 0.5 }, 'Loading Chinese language data 50%'],
    ['zh', { status: 'recognizing text', progress: 0.456 }, '识别文字中 46%'],
    ['en', { status: 'recognizing text', progress: 0 }, 'Recognizing text'],
    ['en', { status: 'some new phase', progress: 0.2 }, 'some new phase 20%'],
    ['zh', { status: 'loading text models', progress: 0.25 }, '加载文字识别模型 25%'],
    ['en', { status: 'loading text models', progress: 0 }, 'Loading text recognition models'],
  ] as const)('progress in %s: %j', (l, p, text) => {
    locale(l);
    expect(progressText(p)).toBe(text);
  });

  it('titles OCR material with the local time in the language convention', () => {
    const at = new Date(2026, 0, 2, 14, 5);
    locale('zh');
    expect(ocrDefaultTitle(at)).toBe('截图识别 · 14:05');
    locale('en');
    expect(ocrDefaultTitle(at)).toBe('Screenshot · 02:05 PM');
  });
});

describe('recognizeImageText inside the host', () => {
  let hooks: OcrHooks & { calls: string[] };
  beforeEach(() => {
    locale('en');
    const calls: string[] = [];
    hooks = {
      calls,
      openStage: (m) => calls.push(`stage:${m.label}:${m.body}`),
      notify: (m) => calls.push(`notify:${m}`),
      setProgress: (t) => calls.push(`progress:${t}`),
    };
  });
  const host = (invoke: HostBridge['invoke']) => {
    window.__VESKORA_HOST__ = { invoke } as HostBridge;
  };

  it('opens the trimmed text through ocr_image, without the in-page engine', async () => {
    const invoke = vi.fn(async () => '  line one\nline two \n') as unknown as HostBridge['invoke'];
    host(invoke);
    await recognizeImageText('data:image/png;base64,AA==', hooks);
    expect(invoke).toHaveBeenCalledWith('ocr_image', { image: 'data:image/png;base64,AA==' });
    expect(hooks.calls).toEqual(['stage:Image OCR:<p>line one</p><p>line two</p>', 'notify:Recognition done, opened in editor']);
  });

  it.each([['   \n '], [null]])('a blank result %j only tells so', async (result) => {
    host((async () => result) as HostBridge['invoke']);
    await recognizeImageText('data:image/png;base64,AA==', hooks);
    expect(hooks.calls).toEqual(['notify:No text recognized']);
  });

  it('leaves a host failure to the image source, unframed', async () => {
    host((() => Promise.reject('OCR 失败: 图片过大')) as HostBridge['invoke']);
    await expect(recognizeImageText('data:image/png;base64,AA==', hooks)).rejects.toBe('OCR 失败: 图片过大');
    expect(hooks.calls).toEqual([]);
  });
});

describe('recognizeImageText in a browser', () => {
  it.each([
    ['an error', new Error('worker died'), 'OCR failed: worker died'],
    ['a plain string', 'no memory', 'OCR failed: no memory'],
    ['nothing usable', {}, 'OCR failed: Recognition failed'],
  ])('frames %s from the in-page engine and clears the progress', async (_n, failure, message) => {
    locale('en');
    vi.mocked(webOcrImage).mockImplementationOnce(async (_img, onProgress) => {
      onProgress?.({ status: 'recognizing text', progress: 0.5 });
      throw failure;
    });
    const calls: string[] = [];
    await recognizeImageText('data:image/png;base64,AA==', {
      openStage: () => calls.push('stage'),
      notify: (m) => calls.push(`notify:${m}`),
      setProgress: (t) => calls.push(`progress:${t}`),
    });
    expect(calls).toEqual(['progress:Starting OCR engine…', 'progress:Recognizing text 50%', `notify:${message}`, 'progress:']);
  });
});
