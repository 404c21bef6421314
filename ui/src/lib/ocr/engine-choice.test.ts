import { afterEach, describe, expect, it, vi } from 'vitest';
import type { HostBridge } from '../host/bridge';
import { accurateOcrImage } from './accurate/client';
import { getOcrEngine, setOcrEngine, OCR_ENGINE_KEY } from './engine-choice';
import { readImageText, recognizeImageText } from './recognize';
import { webOcrImage } from './web-engine';

vi.mock('./web-engine', () => ({ webOcrImage: vi.fn(async () => 'web text') }));
vi.mock('./accurate/client', () => ({ accurateOcrImage: vi.fn(async () => 'accurate text') }));

afterEach(() => {
  localStorage.clear();
  delete window.__VESKORA_HOST__;
  vi.clearAllMocks();
});

function setUp({ locale, stored, desktop }: { locale: 'zh' | 'en'; stored?: string; desktop: boolean }) {
  localStorage.setItem('veskora-locale', locale);
  if (stored) localStorage.setItem(OCR_ENGINE_KEY, stored);
  const invoke = vi.fn(async () => ' host text ');
  if (desktop) window.__VESKORA_HOST__ = { invoke } as unknown as HostBridge;
  return invoke;
}

describe('the chosen OCR engine', () => {
  it.each([
    ['zh', undefined, 'accurate'],
    ['en', undefined, 'fast'],
    ['zh', 'fast', 'fast'],
    ['en', 'accurate', 'accurate'],
    ['en', 'turbo', 'fast'],
    ['zh', '', 'accurate'],
  ] as const)('interface %s, stored %j → %s', (locale, stored, engine) => {
    setUp({ locale, stored, desktop: false });
    expect(getOcrEngine()).toBe(engine);
  });

  it('keeps a choice across a change of language', () => {
    setUp({ locale: 'zh', desktop: false });
    setOcrEngine('fast');
    localStorage.setItem('veskora-locale', 'en');
    expect(getOcrEngine()).toBe('fast');
    setOcrEngine('accurate');
    expect(localStorage.getItem(OCR_ENGINE_KEY)).toBe('accurate');
  });

  it.each([
    [true, 'fast', 'host text'],
    [true, 'accurate', 'accurate text'],
    [false, 'fast', 'web text'],
    [false, 'accurate', 'accurate text'],
  ] as const)('desktop %s with %s reads through the right engine', async (desktop, stored, text) => {
    const invoke = setUp({ locale: 'en', stored, desktop });
    expect(await readImageText('data:image/png;base64,AA==')).toBe(text);
    expect(invoke).toHaveBeenCalledTimes(text === 'host text' ? 1 : 0);
    expect(accurateOcrImage).toHaveBeenCalledTimes(text === 'accurate text' ? 1 : 0);
    expect(webOcrImage).toHaveBeenCalledTimes(text === 'web text' ? 1 : 0);
  });

  it('in the desktop app the accurate engine shows its progress and frames its own failures', async () => {
    const invoke = setUp({ locale: 'en', stored: 'accurate', desktop: true });
    vi.mocked(accurateOcrImage).mockImplementationOnce(async (_image, progress) => {
      progress?.({ status: 'loading text models', progress: 0.5 });
      throw new Error('图片尺寸为空');
    });
    const calls: string[] = [];
    await recognizeImageText('data:image/png;base64,AA==', {
      openStage: () => calls.push('stage'),
      notify: (m) => calls.push(`notify:${m}`),
      setProgress: (t) => calls.push(`progress:${t}`),
    });
    expect(invoke).not.toHaveBeenCalled();
    expect(calls).toEqual(['progress:Starting OCR engine…', 'progress:Loading text recognition models 50%', 'notify:OCR failed: 图片尺寸为空', 'progress:']);
  });
});
