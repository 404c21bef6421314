// Runs inside headless Chromium: the real frame, review screen and search
// palette on the store benchmark's generated collection, timed against
// floors measured on the same page and the same data.
import { createRoot, type Root } from 'react-dom/client';
import { flushSync } from 'react-dom';
import { MemoryRouter } from 'react-router';
import { AppRoutes } from '../../ui/src/app/routes';
import { DB, persistDB, STORE_KEY } from '../../ui/src/lib/store/db';
import { adopt, generate } from '../store/entry';

export { generate, adopt };

const nextFrame = () => new Promise<void>((r) => requestAnimationFrame(() => setTimeout(r, 0)));

let root: Root | null = null;
let host: HTMLElement | null = null;

function freshHost(): HTMLElement {
  if (root) root.unmount();
  host?.remove();
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  return host;
}

/** Mount of /review inside the frame until its first card answers to input. */
export async function mountReview() {
  localStorage.setItem('veskora-sample-asked', '1');
  localStorage.setItem('veskora-locale', 'en');
  const el = freshHost();
  const t0 = performance.now();
  flushSync(() =>
    root!.render(
      <MemoryRouter initialEntries={['/review']}>
        <AppRoutes />
      </MemoryRouter>,
    ),
  );
  while (!el.querySelector('.grade-buttons')) await new Promise((r) => setTimeout(r, 0));
  const ready = performance.now() - t0;
  await nextFrame();
  return { ms: ready, painted: performance.now() - t0, queue: el.querySelector('.review-nav-count')?.textContent ?? '' };
}

/** Floor of a mount: one static card with four buttons, no store, no frame. */
export async function mountFloor() {
  freshHost();
  const card = DB.reviewCards[0];
  const t0 = performance.now();
  flushSync(() =>
    root!.render(
      <div>
        <h1>{card.question}</h1>
        <p>{card.answer}</p>
        {['again', 'hard', 'good', 'easy'].map((r) => (
          <button key={r}>{r}</button>
        ))}
      </div>,
    ),
  );
  const ms = performance.now() - t0;
  await nextFrame();
  return { ms };
}

/**
 * One rating by key: the work of the key press (rating, saving, rebuilding
 * the queue, rendering) plus the render of the advance after the 200 ms wait.
 * "again" keeps the card due, so the advance is what changes the counter.
 */
export async function rateOnce() {
  const el = host!;
  const counter = () => el.querySelector('.review-nav-count')?.textContent ?? '';
  const before = counter();
  const t0 = performance.now();
  window.dispatchEvent(new KeyboardEvent('keydown', { key: '1', bubbles: true }));
  await Promise.resolve();
  await Promise.resolve();
  const pressWork = performance.now() - t0;
  const advanced = await new Promise<number>((resolve) => {
    const obs = new MutationObserver(() => {
      if (counter() !== before) {
        obs.disconnect();
        resolve(performance.now());
      }
    });
    obs.observe(el, { subtree: true, characterData: true, childList: true });
  });
  // The 200 ms timer starts when the key press work ends, not when it began.
  const advanceWork = Math.max(0, advanced - t0 - pressWork - 200);
  await nextFrame();
  return { pressWork, advanceWork, work: pressWork + advanceWork };
}

export function timePersist() {
  const t0 = performance.now();
  persistDB();
  return performance.now() - t0;
}

/** Floor of a save: the bare serialisation and store of the same collection. */
export function floorPersist() {
  const t0 = performance.now();
  try {
    localStorage.setItem(STORE_KEY, JSON.stringify({ version: 1, ...DB }));
  } catch {
    // over the quota, as persistDB is
  }
  return performance.now() - t0;
}

/** Opens the palette of the mounted frame. */
export async function openPalette() {
  window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true }));
  while (!document.querySelector('.search-palette input')) await new Promise((r) => setTimeout(r, 10));
  await nextFrame();
}

/** One query typed into the palette: time from the debounce firing to the results on screen. */
export async function paletteQuery(query: string) {
  const input = document.querySelector<HTMLInputElement>('.search-palette input')!;
  const body = document.querySelector('.search-palette-body')!;
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  // Clear first so each query starts from the quick-jump list.
  setter.call(input, '');
  input.dispatchEvent(new Event('input', { bubbles: true }));
  await nextFrame();
  const t0 = performance.now();
  setter.call(input, query);
  input.dispatchEvent(new Event('input', { bubbles: true }));
  const shown = await new Promise<number>((resolve) => {
    const obs = new MutationObserver(() => {
      if (body.getAttribute('data-results-for') === query) {
        obs.disconnect();
        resolve(performance.now());
      }
    });
    obs.observe(body, { subtree: true, childList: true, attributes: true });
  });
  await nextFrame();
  const results = body.querySelectorAll('.search-item').length;
  return { ms: Math.max(0, shown - t0 - 200), results };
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
