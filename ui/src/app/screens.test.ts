import { afterEach, describe, expect, it, vi } from 'vitest';
import { ROUTE_PATHS } from './routes';
import { preloadFrameScreensWhenIdle, preloadScreen, SCREEN_OF_PATH } from './screens';

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('screens loaded on demand', () => {
  it.each(ROUTE_PATHS.map((path) => [path]))('the route %s has a screen whose module gives a component', async (path) => {
    const screen = SCREEN_OF_PATH[path];
    expect(screen).toBeDefined();
    const loaded = await screen.preload();
    expect(typeof loaded.default).toBe('function');
  });

  it.each([['/nowhere'], ['/knowledge/'], ['constructor'], ['']])('preloading %j, which has no screen, does nothing and does not fail', async (path) => {
    const spies = Object.values(SCREEN_OF_PATH).map((screen) => vi.spyOn(screen, 'preload'));
    await expect(preloadScreen(path)).resolves.toBeUndefined();
    for (const spy of spies) expect(spy).not.toHaveBeenCalled();
  });

  it('a screen whose module fails to load leaves preloadScreen resolved', async () => {
    vi.spyOn(SCREEN_OF_PATH['/cards'], 'preload').mockRejectedValue(new Error('chunk missing'));
    await expect(preloadScreen('/cards')).resolves.toBeUndefined();
  });

  it('loads the frame screens in idle moments one after another, in the order given', async () => {
    vi.useFakeTimers();
    const order: string[] = [];
    const finish = new Map<string, () => void>();
    for (const path of ['/knowledge', '/cards', '/review'] as const) {
      vi.spyOn(SCREEN_OF_PATH[path], 'preload').mockImplementation(() => {
        order.push(path);
        return new Promise((ok) => finish.set(path, () => ok({ default: () => null })));
      });
    }
    preloadFrameScreensWhenIdle(['/knowledge', '/cards', '/review']);
    expect(order).toEqual([]); // nothing before the page is idle
    await vi.runAllTimersAsync();
    expect(order).toEqual(['/knowledge']); // the next waits for this one
    finish.get('/knowledge')!();
    await vi.runAllTimersAsync();
    expect(order).toEqual(['/knowledge', '/cards']);
    finish.get('/cards')!();
    await vi.runAllTimersAsync();
    finish.get('/review')!();
    await vi.runAllTimersAsync();
    expect(order).toEqual(['/knowledge', '/cards', '/review']);
  });
});
