// Runs inside headless Chromium: the real frame and cards screen on the store
// benchmark's generated collection. Filter and search changes in the manage
// view against a bare filter of the same array; the memory graph's first
// fitted frame and its frames while panning.
import { createRoot, type Root } from 'react-dom/client';
import { flushSync } from 'react-dom';
import { MemoryRouter } from 'react-router';
import { AppRoutes } from '../../ui/src/app/routes';
import { DB, projectMap } from '../../ui/src/lib/store/db';
import '../../ui/src/styles/theme.css';
import '../../ui/src/styles/base.css';
import { adopt, generate } from '../store/entry';

export { generate };

export async function adoptCollection() {
  await adopt();
  projectMap.clear();
  for (const root of DB.projects) {
    projectMap.set(root.id, root);
    for (const child of root.children ?? []) projectMap.set(child.id, child);
  }
  return { cards: DB.reviewCards.length, notes: DB.notes.length };
}

let root: Root | null = null;
let host: HTMLElement | null = null;
const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));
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
const task = () =>
  new Promise<void>((resolve) => {
    const ch = new MessageChannel();
    ch.port1.onmessage = () => resolve();
    ch.port2.postMessage(null);
  });

export async function mountCards(theme: string) {
  localStorage.setItem('veskora-sample-asked', '1');
  localStorage.setItem('veskora-locale', 'en');
  document.documentElement.setAttribute('data-theme', theme);
  if (root) root.unmount();
  host?.remove();
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  flushSync(() =>
    root!.render(
      <MemoryRouter initialEntries={['/cards']}>
        <AppRoutes />
      </MemoryRouter>,
    ),
  );
  while (!document.querySelector('.card-group, .cards-empty')) await wait(10);
  // past the appearance of the first list
  await wait(1200);
  await nextFrame();
}

/**
 * Main-thread work of one change: from the input to the rows laid out
 * (React renders a discrete input at once), plus the next frame's own work,
 * leaving out the idle wait for that frame.
 */
async function timedChange(change: () => void) {
  await nextFrame();
  await nextFrame();
  const t0 = performance.now();
  change();
  const handled = performance.now();
  await task();
  const rendered = performance.now();
  void document.body.getBoundingClientRect().height;
  const laidOut = performance.now();
  const { frame, painted } = await afterPaint();
  return { work: laidOut - t0 + (painted - frame), parts: [handled - t0, rendered - handled, laidOut - rendered, painted - frame], tiles: document.querySelectorAll('.preview-card').length, groups: document.querySelectorAll('.card-group').length };
}

function typeSearch(text: string) {
  const input = document.querySelector<HTMLInputElement>('.cards-search input')!;
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

const click = (el: Element | null | undefined) => {
  if (!el) throw new Error('missing element');
  (el as HTMLElement).click();
};
const openDropdown = async (trigger: number) => {
  click(document.querySelectorAll('.cards-dropdown-trigger')[trigger]);
  await task();
};
const dropdownItem = async (trigger: number, text: string) => {
  await openDropdown(trigger);
  return [...document.querySelectorAll('.cards-dropdown-panel .cards-dropdown-item')].find((el) => el.textContent?.includes(text));
};

/** One change of the manage view, by name; the view is set back afterwards (untimed). */
export async function change(name: string) {
  switch (name) {
    case 'search': {
      const r = await timedChange(() => typeSearch('point 12'));
      typeSearch('');
      await task();
      return r;
    }
    case 'search-none': {
      const r = await timedChange(() => typeSearch('no such card'));
      typeSearch('');
      await task();
      return r;
    }
    case 'project': {
      const item = await dropdownItem(0, '子项目 3-1');
      const r = await timedChange(() => click(item));
      click(await dropdownItem(0, 'All projects'));
      await task();
      return r;
    }
    case 'type': {
      await openDropdown(1);
      const item = document.querySelector('.cards-dropdown-panel .cards-dropdown-item');
      const r = await timedChange(() => click(item));
      click(item);
      await task();
      await openDropdown(1);
      return r;
    }
    case 'sort-due': {
      const item = await dropdownItem(2, 'By review date');
      const r = await timedChange(() => click(item));
      click(await dropdownItem(2, 'Newest first'));
      await task();
      return r;
    }
    default:
      throw new Error('unknown change ' + name);
  }
}

/** The same selection as a bare filter of the same array, nothing grouped or drawn. */
export function floor(name: string) {
  const cards = DB.reviewCards;
  const t0 = performance.now();
  let n = 0;
  if (name === 'search' || name === 'search-none') {
    const q = name === 'search' ? 'point 12' : 'no such card';
    n = cards.filter((c) => !c.archived && `${c.question}\n${c.answer}\n${c.noteTitle}`.toLowerCase().includes(q)).length;
  } else if (name === 'project') {
    const noteProject = new Map(DB.notes.map((note) => [note.id, note.projectId]));
    n = cards.filter((c) => !c.archived && (c.noteId ? noteProject.get(c.noteId) : c.projectId) === 'p3-1').length;
  } else if (name === 'type') {
    n = cards.filter((c) => !c.archived && c.type === 'question').length;
  } else if (name === 'sort-due') {
    n = cards.filter((c) => !c.archived).sort((a, b) => (a.nextReviewDate < b.nextReviewDate ? -1 : a.nextReviewDate > b.nextReviewDate ? 1 : 0)).length;
  }
  return { ms: performance.now() - t0, n };
}

/** From the press on the graph tab to the first frame with the fitted graph painted. */
export async function openGraph() {
  await nextFrame();
  const t0 = performance.now();
  click(document.querySelectorAll('.cards-tab')[1]);
  const viewport = () => document.querySelector<HTMLElement>('.react-flow__viewport');
  // fitted: nodes measured, edges drawn and the viewport moved off its start
  while (!(viewport() && document.querySelector('.react-flow__edge') && !/scale\(1\)/.test(viewport()!.style.transform))) await new Promise((r) => requestAnimationFrame(r));
  const { painted } = await afterPaint();
  return { ms: painted - t0, nodes: document.querySelectorAll('.react-flow__node').length, edges: document.querySelectorAll('.react-flow__edge').length, transform: viewport()!.style.transform };
}

/** Boxes in the whole graph: root projects, notes with cards, cards (every card here lies under a root). */
export function graphBoxes() {
  return DB.projects.length + new Set(DB.reviewCards.map((c) => c.noteId)).size + DB.reviewCards.length;
}

/** Bare floor of the graph's first frame: as many positioned boxes, written as HTML and painted. */
export async function graphFloor(count: number) {
  const box = document.createElement('div');
  box.style.cssText = 'position:fixed;inset:0;overflow:hidden';
  await nextFrame();
  const t0 = performance.now();
  let html = '';
  for (let i = 0; i < count; i++) html += `<div style="position:absolute;left:${(i % 60) * 20}px;top:${Math.floor(i / 60) * 12}px;width:18px;height:10px;border:1px solid #ccc">${i}</div>`;
  box.innerHTML = html;
  document.body.appendChild(box);
  const { painted } = await afterPaint();
  box.remove();
  return painted - t0;
}

// Frame lengths seen while a pan runs (driven from outside with the mouse).
let frames: number[] = [];
let watching = false;
export function watchFrames() {
  frames = [];
  watching = true;
  let last = performance.now();
  const tick = (now: number) => {
    frames.push(now - last);
    last = now;
    if (watching) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}
export function stopFrames() {
  watching = false;
  const longTasks = frames.slice(1);
  return { count: longTasks.length, max: Math.max(...longTasks), median: [...longTasks].sort((a, b) => a - b)[longTasks.length >> 1] };
}

export function paneBox() {
  const r = document.querySelector('.react-flow__pane')!.getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height };
}
