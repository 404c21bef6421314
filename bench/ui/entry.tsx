// Runs inside headless Chromium: the real frame, review screen and search
// palette on the store benchmark's generated collection, timed against
// floors measured on the same page and the same data.
import { createRoot, type Root } from 'react-dom/client';
import { flushSync } from 'react-dom';
import { MemoryRouter } from 'react-router';
import { AppRoutes } from '../../ui/src/app/routes';
import { DB, STORE_KEY } from '../../ui/src/lib/store/db';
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

// The store's save is one JSON.stringify of the collection and at most one
// setItem of its key: timing those two tells the save apart from the screen's
// own work inside a rating cycle. The floor uses the originals.
const bareStringify = JSON.stringify;
const bareSetItem = Storage.prototype.setItem;
const saveParts: [number, number][] = [];
function timedWhen<A extends unknown[], R>(fn: (...a: A) => R, isSave: (...a: A) => boolean) {
  return function (this: unknown, ...a: A): R {
    if (!isSave(...a)) return fn.apply(this, a);
    const t0 = performance.now();
    try {
      return fn.apply(this, a);
    } finally {
      saveParts.push([t0, performance.now()]);
    }
  };
}
JSON.stringify = timedWhen(bareStringify, (value) => (value as { reviewCards?: unknown } | null)?.reviewCards === DB.reviewCards) as typeof JSON.stringify;
Storage.prototype.setItem = timedWhen(bareSetItem, (key) => key === STORE_KEY);

const overlap = (s: number, e: number, from: number, to: number) => Math.max(0, Math.min(e, to) - Math.max(s, from));

/**
 * One rating by key: the work of the key press (rating, rebuilding the queue,
 * rendering, and the save wherever it runs) plus the render of the advance
 * after the 200 ms wait. The save's share is the part of it that lies outside
 * the wait; the rest of the counted time is the screen's.
 * "again" keeps the card due, so the advance is what changes the counter.
 */
export async function rateOnce() {
  const el = host!;
  const counter = () => el.querySelector('.review-nav-count')?.textContent ?? '';
  const before = counter();
  saveParts.length = 0;
  const t0 = performance.now();
  window.dispatchEvent(new KeyboardEvent('keydown', { key: '1', bubbles: true }));
  await Promise.resolve();
  await Promise.resolve();
  const pressEnd = performance.now();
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
  const waitEnd = pressEnd + 200;
  const work = pressEnd - t0 + Math.max(0, advanced - waitEnd);
  let persist = 0;
  let persistCounted = 0;
  for (const [s, e] of saveParts) {
    persist += e - s;
    persistCounted += overlap(s, e, t0, pressEnd) + overlap(s, e, waitEnd, advanced);
  }
  await nextFrame();
  return { work, persist, persistCounted, screen: work - persistCounted, saved: saveParts.length > 0 };
}

/** Floor of a save: the bare serialisation and store of the same collection. */
export function floorPersist() {
  const t0 = performance.now();
  try {
    bareSetItem.call(localStorage, STORE_KEY, bareStringify({ version: 1, ...DB }));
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
