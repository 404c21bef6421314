// Runs inside headless Chromium: the real frame and review screen on the
// store benchmark's generated collection, timed against floors measured on
// the same page and the same data.
import { createRoot, type Root } from 'react-dom/client';
import { flushSync } from 'react-dom';
import { MemoryRouter } from 'react-router';
import { AppRoutes } from '../../ui/src/app/routes';
import { DB, SAVE_MEASURE, STORE_KEY } from '../../ui/src/lib/store/db';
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

// persistDB leaves a user-timing measure of each save; those tell the save
// apart from the screen's own work inside a rating cycle. The floor is a bare
// stringify and setItem of the same collection.
const saveParts: [number, number][] = [];
const collect = (entries: PerformanceEntryList) => {
  for (const e of entries) if (e.name === SAVE_MEASURE) saveParts.push([e.startTime, e.startTime + e.duration]);
};
const saves = new PerformanceObserver((list) => collect(list.getEntries()));
saves.observe({ type: 'measure' });
/** The saves since the last call. */
function takeSaves(): [number, number][] {
  collect(saves.takeRecords());
  return saveParts.splice(0);
}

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
  takeSaves();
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
  await nextFrame();
  const saveParts = takeSaves();
  for (const [s, e] of saveParts) {
    persist += e - s;
    persistCounted += overlap(s, e, t0, pressEnd) + overlap(s, e, waitEnd, advanced);
  }
  return { work, persist, persistCounted, screen: work - persistCounted, saved: saveParts.length > 0 };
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
