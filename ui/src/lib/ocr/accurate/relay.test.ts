import { afterEach, describe, expect, it, vi } from 'vitest';
import { relayAccurateOcr, serveAccurateRelay } from './relay';

let stop: (() => void) | null = null;
afterEach(() => {
  stop?.();
  stop = null;
});

describe('capture window to main window', () => {
  it.each([
    ['the main window reads it', async () => 'main text', 'main text'],
    ['the main window fails', async () => Promise.reject(new Error('图片尺寸为空')), new Error('图片尺寸为空')],
  ])('%s', async (_n, mainRead, outcome) => {
    const served = vi.fn(async (image: string, progress?: (p: { status: string; progress: number }) => void) => {
      expect(image).toBe('data:image/png;base64,AA==');
      progress?.({ status: 'loading text models', progress: 0.5 });
      return mainRead();
    });
    stop = serveAccurateRelay(served);
    const local = vi.fn(async () => 'local text');
    const seen: string[] = [];
    const result = relayAccurateOcr('data:image/png;base64,AA==', (p) => seen.push(`${p.status} ${p.progress}`), local, 5000);
    if (outcome instanceof Error) await expect(result).rejects.toThrow(outcome.message);
    else await expect(result).resolves.toBe(outcome);
    expect(served).toHaveBeenCalledTimes(1);
    expect(local).not.toHaveBeenCalled();
    expect(seen).toEqual(['loading text models 0.5']);
  });

  it('reads the picture itself when no main window answers', async () => {
    const local = vi.fn(async () => 'local text');
    await expect(relayAccurateOcr('data:image/png;base64,AA==', undefined, local, 50)).resolves.toBe('local text');
    expect(local).toHaveBeenCalledTimes(1);
  });

  it('keeps waiting past the answer time once the main window has taken the picture', async () => {
    stop = serveAccurateRelay(() => new Promise((r) => setTimeout(() => r('slow main text'), 200)));
    const local = vi.fn(async () => 'local text');
    await expect(relayAccurateOcr('x', undefined, local, 50)).resolves.toBe('slow main text');
    expect(local).not.toHaveBeenCalled();
  });
});
