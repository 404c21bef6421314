import { act, Suspense } from 'react';
import { createRoot } from 'react-dom/client';
import { describe, expect, it, vi } from 'vitest';
import { lazyComponent } from './lazy-component';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const Hello = ({ name }: { name: string }) => <p className="hello">hello {name}</p>;

describe('lazyComponent', () => {
  it('loads its module once, however often it is preloaded and rendered', async () => {
    const load = vi.fn(() => Promise.resolve({ default: Hello }));
    const Lazy = lazyComponent(load);
    expect(load).not.toHaveBeenCalled();
    const first = Lazy.preload();
    expect(Lazy.preload()).toBe(first);
    await first;

    const host = document.createElement('div');
    const root = createRoot(host);
    await act(async () =>
      root.render(
        <Suspense fallback={<p className="waiting" />}>
          <Lazy name="a" />
          <Lazy name="b" />
        </Suspense>,
      ),
    );
    expect([...host.querySelectorAll('.hello')].map((p) => p.textContent)).toEqual(['hello a', 'hello b']);
    expect(load).toHaveBeenCalledTimes(1);
    act(() => root.unmount());
  });

  it('forgets a failed load, so the next preload tries again', async () => {
    const load = vi
      .fn<() => Promise<{ default: typeof Hello }>>()
      .mockRejectedValueOnce(new Error('chunk missing'))
      .mockResolvedValueOnce({ default: Hello });
    const Lazy = lazyComponent(load);
    await expect(Lazy.preload()).rejects.toThrow('chunk missing');
    await expect(Lazy.preload()).resolves.toEqual({ default: Hello });
    expect(load).toHaveBeenCalledTimes(2);
    // and once loaded, it stays loaded
    await Lazy.preload();
    expect(load).toHaveBeenCalledTimes(2);
  });

  it('shows the fallback until the module has arrived', async () => {
    let arrive: (m: { default: typeof Hello }) => void = () => {};
    const Lazy = lazyComponent(() => new Promise<{ default: typeof Hello }>((ok) => (arrive = ok)));
    const host = document.createElement('div');
    const root = createRoot(host);
    await act(async () =>
      root.render(
        <Suspense fallback={<p className="waiting" />}>
          <Lazy name="c" />
        </Suspense>,
      ),
    );
    expect(host.querySelector('.waiting')).not.toBeNull();
    expect(host.querySelector('.hello')).toBeNull();
    await act(async () => arrive({ default: Hello }));
    expect(host.querySelector('.hello')?.textContent).toBe('hello c');
    act(() => root.unmount());
  });
});
