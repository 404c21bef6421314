import { lazy, type ComponentType, type LazyExoticComponent } from 'react';

type Loaded<P> = { default: ComponentType<P> };

export type LazyComponent<P = object> = LazyExoticComponent<ComponentType<P>> & {
  /** Starts loading the module; the same promise for every call while it holds. */
  preload: () => Promise<Loaded<P>>;
};

/**
 * A component whose module is fetched on first render, or earlier through
 * preload() (a hover on its link, an idle moment), so a move to it need not
 * wait. A failed load is forgotten: the next render or preload tries again.
 */
export function lazyComponent<P = object>(load: () => Promise<Loaded<P>>): LazyComponent<P> {
  let pending: Promise<Loaded<P>> | null = null;
  const preload = () =>
    (pending ??= load().catch((error: unknown) => {
      pending = null;
      throw error;
    }));
  return Object.assign(lazy(preload), { preload });
}

/** Runs `fn` when the page has a free moment, at the latest after `timeoutMs`. */
export function whenIdle(fn: () => void, timeoutMs = 2000): void {
  if (typeof window.requestIdleCallback === 'function') window.requestIdleCallback(() => fn(), { timeout: timeoutMs });
  else window.setTimeout(fn, 200);
}
