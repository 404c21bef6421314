// Runs inside headless Chromium: the real frame and search palette on the
// store benchmark's generated collection, timed against a bare scan of the
// same fields on the same page.
import { createRoot } from 'react-dom/client';
import { flushSync } from 'react-dom';
import { MemoryRouter } from 'react-router';
import { AppRoutes } from '../../ui/src/app/routes';
import { SEARCH_DEBOUNCE_MS } from '../../ui/src/components/SearchPalette';
import { DB, projectMap } from '../../ui/src/lib/store/db';
import '../../ui/src/styles/theme.css';
import '../../ui/src/styles/base.css';
import { adopt, generate } from '../store/entry';

export { generate };

/** The generated collection becomes DB, with its project map as the store keeps it. */
export function adoptCollection() {
  adopt();
  projectMap.clear();
  for (const root of DB.projects) {
    projectMap.set(root.id, root);
    for (const child of root.children ?? []) projectMap.set(child.id, child);
  }
}

// The palette's debounce is a plain timer: note when it fires, so the figure
// starts where the search starts rather than at the keystroke, and when its
// callback (the search) returns.
let debounceFired = 0;
let debounceDone = 0;
const plainSetTimeout = window.setTimeout.bind(window);
window.setTimeout = ((fn: TimerHandler, ms?: number, ...rest: unknown[]) =>
  plainSetTimeout(
    ms === SEARCH_DEBOUNCE_MS && typeof fn === 'function'
      ? (...a: unknown[]) => {
          debounceFired = performance.now();
          (fn as (...b: unknown[]) => void)(...a);
          debounceDone = performance.now();
        }
      : fn,
    ms,
    ...rest,
  )) as typeof window.setTimeout;

const nextFrame = () => new Promise<void>((r) => requestAnimationFrame(() => setTimeout(r, 0)));
// A task queued from a frame callback runs once that frame's style, layout and paint are done.
const afterPaint = () =>
  new Promise<{ frame: number; painted: number }>((resolve) =>
    requestAnimationFrame(() => {
      const frame = performance.now();
      const ch = new MessageChannel();
      ch.port1.onmessage = () => resolve({ frame, painted: performance.now() });
      ch.port2.postMessage(null);
    }),
  );

export async function mountFrame(theme: string) {
  localStorage.setItem('veskora-sample-asked', '1');
  localStorage.setItem('veskora-locale', 'en');
  document.documentElement.setAttribute('data-theme', theme);
  const host = document.createElement('div');
  document.body.appendChild(host);
  flushSync(() =>
    createRoot(host).render(
      <MemoryRouter initialEntries={['/knowledge']}>
        <AppRoutes />
      </MemoryRouter>,
    ),
  );
  while (!document.querySelector('.app-nav')) await new Promise((r) => setTimeout(r, 10));
  window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true }));
  while (!document.querySelector('.search-palette input')) await new Promise((r) => setTimeout(r, 10));
  await nextFrame();
}

/**
 * One query typed into the open palette, starting from the quick-jump list.
 * `work` is the main-thread time from the debounce firing to the results
 * painted, leaving out the idle wait for the display's next frame (forced
 * layout at the commit, then the frame's own work), `search` its part in the
 * timer callback; `frame` is the wall time to that frame painted.
 */
export async function paletteQuery(query: string) {
  const input = document.querySelector<HTMLInputElement>('.search-palette input')!;
  const body = document.querySelector<HTMLElement>('.search-palette-body')!;
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  setter.call(input, '');
  input.dispatchEvent(new Event('input', { bubbles: true }));
  await nextFrame();
  await nextFrame();
  setter.call(input, query);
  input.dispatchEvent(new Event('input', { bubbles: true }));
  const laidOut = await new Promise<number>((resolve) => {
    const obs = new MutationObserver(() => {
      if (body.getAttribute('data-results-for') !== query) return;
      obs.disconnect();
      void body.getBoundingClientRect().height;
      resolve(performance.now());
    });
    obs.observe(body, { subtree: true, childList: true, attributes: true });
  });
  const { frame, painted } = await afterPaint();
  const heads = [...body.querySelectorAll('.search-group-title')].map((h) => Number(/\((\d+)\)$/.exec(h.textContent ?? '')?.[1] ?? 0));
  return {
    work: laidOut - debounceFired + (painted - frame),
    search: debounceDone - debounceFired,
    frame: painted - debounceFired,
    results: heads.reduce((a, b) => a + b, 0),
    rows: body.querySelectorAll('.search-item').length,
  };
}

/** Floor of a query: a bare lower-case substring scan of the same fields, no results built. */
export function paletteFloor(query: string) {
  const q = query.trim().toLowerCase();
  const t0 = performance.now();
  let hits = 0;
  for (const n of DB.notes) if (n.title.toLowerCase().includes(q) || n.excerpt.toLowerCase().includes(q)) hits++;
  for (const p of DB.projects) {
    if (p.name.toLowerCase().includes(q)) hits++;
    for (const c of p.children ?? []) if (c.name.toLowerCase().includes(q)) hits++;
  }
  for (const c of DB.reviewCards) if (`${c.question} ${c.answer} ${c.noteTitle}`.toLowerCase().includes(q)) hits++;
  return { ms: performance.now() - t0, hits };
}
