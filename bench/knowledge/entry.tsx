// Runs inside headless Chromium: the real frame and knowledge screen on
// 10,000 notes in 30 projects, timed against bare renders of the same rows
// and the browser's own parse of the same note body.
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import { MemoryRouter, Route, Routes } from 'react-router';
import { MainLayout } from '../../ui/src/app/frame/MainLayout';
import { AppRoutes } from '../../ui/src/app/routes';
import { DB, ensureDBHydrated, projectMap } from '../../ui/src/lib/store/db';
import type { Note, RootProject } from '../../ui/src/lib/store/types';

const NOTES = 10_000;
const ROOTS = 10;
const CHILDREN = 2;
export const BIG_ID = 'n-big';

function rng(seed: number) {
  return () => {
    seed = (seed * 1664525 + 1013904223) >>> 0;
    return seed / 2 ** 32;
  };
}

const WORDS = 'spaced repetition retrieval practice memory review schedule interval recall 间隔 重复 记忆 复习 提取 练习'.split(' ');

function sentence(r: () => number, n: number): string {
  let s = '';
  for (let i = 0; i < n; i++) s += WORDS[Math.floor(r() * WORDS.length)] + ' ';
  return s.trim();
}

/** About `size` characters of article HTML: headings, paragraphs, lists, quotes, code, images. */
function articleHtml(r: () => number, size: number): string {
  let out = '';
  let i = 0;
  while (out.length < size) {
    const k = i++ % 10;
    if (k === 0) out += `<h2>${sentence(r, 5)}</h2>`;
    else if (k === 3) out += `<ul><li>${sentence(r, 8)}</li><li><strong>${sentence(r, 3)}</strong> ${sentence(r, 6)}</li></ul>`;
    else if (k === 5) out += `<blockquote><p>${sentence(r, 14)}</p></blockquote>`;
    else if (k === 7) out += `<pre><code>const x = ${i};\nreturn x * 2;</code></pre>`;
    else if (k === 9) out += `<p><img src="img/figure-${i}.png" alt="figure ${i}"> <a href="https://example.test/${i}">${sentence(r, 2)}</a></p>`;
    else out += `<p>${sentence(r, 40)}</p>`;
  }
  return out;
}

let bigHtml = '';

export async function generate() {
  // The store loads asynchronously; the generated collection replaces what it loaded.
  await ensureDBHydrated();
  const r = rng(7);
  const projects: RootProject[] = [];
  const ids: string[] = [];
  for (let p = 0; p < ROOTS; p++) {
    const children = Array.from({ length: CHILDREN }, (_, k) => ({ id: `p${p}-${k}`, name: `Child ${p}-${k}`, color: '#8b5cf6', noteCount: 0 }));
    projects.push({ id: `p${p}`, name: `Project ${p}`, color: '#6366f1', noteCount: 0, children });
    ids.push(`p${p}`, ...children.map((c) => c.id));
  }
  const notes: Note[] = [];
  const base = Date.UTC(2026, 0, 1);
  for (let i = 0; i < NOTES; i++) {
    notes.push({
      id: `n${i}`,
      title: `${sentence(r, 4)} · note ${i}`,
      excerpt: sentence(r, 20),
      source: (['web', 'manual', 'markdown', 'ai'] as const)[i % 4],
      projectId: ids[i % ids.length],
      tags: ['memory', `t${i % 40}`],
      status: 'archived',
      createdAt: new Date(base - i * 3_600_000).toISOString(),
      favorite: i % 7 === 0,
      content: `## ${sentence(r, 4)}\n\n${sentence(r, 60)}\n\n- ${sentence(r, 8)}\n- ${sentence(r, 8)}\n`,
    });
  }
  bigHtml = articleHtml(r, 1_000_000);
  // newest, so it is the first row of the first project's list
  notes[0] = { ...notes[0], id: BIG_ID, title: 'One megabyte note', content: bigHtml, sourceUrl: 'https://example.test/articles/big' };
  DB.projects = projects;
  DB.notes = notes;
  DB.inboxItems = [];
  DB.reviewCards = [];
  projectMap.clear();
  for (const p of projects) {
    projectMap.set(p.id, p);
    for (const c of p.children) projectMap.set(c.id, c);
  }
  return { notes: notes.length, projects: projectMap.size, bigChars: bigHtml.length };
}

const nextFrame = () => new Promise<void>((r) => requestAnimationFrame(() => setTimeout(r, 0)));
// Interactive means laid out as well: a click needs boxes to land on. Both the
// screen and its floors are timed to the same point.
// A click's update is rendered in a microtask queued by the click: the check
// after it comes before any timer, so a frame's painting that a timer would let
// in stays out of the figure, as it stays out of the floors rendered at once.
const until = async (test: () => boolean) => {
  if (!test()) await Promise.resolve();
  while (!test()) await new Promise((r) => setTimeout(r, 0));
  void document.body.getBoundingClientRect();
};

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

/** /knowledge inside the frame until its note cards take clicks. */
export async function mountKnowledge() {
  localStorage.setItem('veskora-sample-asked', '1');
  localStorage.setItem('veskora-locale', 'en');
  const el = freshHost();
  const t0 = performance.now();
  flushSync(() =>
    root!.render(
      <MemoryRouter initialEntries={['/knowledge']}>
        <AppRoutes />
      </MemoryRouter>,
    ),
  );
  await until(() => !!el.querySelector('.note-card'));
  const ms = performance.now() - t0;
  await nextFrame();
  return { ms, rows: el.querySelectorAll('.note-rows > li').length };
}

function BareRows({ notes }: { notes: Note[] }) {
  return (
    <ul className="bare-rows">
      {notes.map((n) => (
        <li key={n.id}>
          <button type="button">
            <span>{n.title}</span>
            <span>{n.excerpt}</span>
            <span>{n.createdAt}</span>
          </button>
        </li>
      ))}
    </ul>
  );
}

/**
 * Floor: the same frame holding a bare list of as many rows as the screen
 * rendered, so the ratio is what the screen adds over rows it must show.
 */
export async function mountFloor(rows: number) {
  const el = freshHost();
  const notes = DB.notes.slice(0, rows);
  const t0 = performance.now();
  flushSync(() =>
    root!.render(
      <MemoryRouter initialEntries={['/knowledge']}>
        <Routes>
          <Route element={<MainLayout />}>
            <Route path="/knowledge" element={<BareRows notes={notes} />} />
          </Route>
        </Routes>
      </MemoryRouter>,
    ),
  );
  await until(() => !!el.querySelector('.bare-rows button'));
  const ms = performance.now() - t0;
  await nextFrame();
  return { ms };
}

/** The bare list alone, for the switch floor. */
export async function bareRows(rows: number) {
  freshHost();
  flushSync(() => root!.render(<BareRows notes={DB.notes.slice(0, rows)} />));
  await nextFrame();
}

/** Clicks the tree row of root project `p` and waits for its list. */
export async function switchProject(p: number) {
  const el = host!;
  const row = [...el.querySelectorAll<HTMLElement>('.tree-item-header')].find((h) => h.querySelector('.tree-name')?.textContent === `Project ${p}`);
  if (!row) throw new Error(`no row for Project ${p}`);
  const first = () => el.querySelector('.note-card-project-name')?.textContent ?? '';
  const t0 = performance.now();
  row.querySelector<HTMLElement>('.tree-item-main')!.click();
  await until(() => row.classList.contains('active') && /^(Project|Child) \d/.test(first()) && first().includes(` ${p}`));
  const ms = performance.now() - t0;
  await nextFrame();
  return { ms, rows: el.querySelectorAll('.note-rows > li').length };
}

/** Floor of a switch: the bare list re-rendered with another project's rows. */
export async function switchFloor({ p, rows }: { p: number; rows: number }) {
  const notes = DB.notes.filter((n) => n.projectId === `p${p}` || n.projectId.startsWith(`p${p}-`)).slice(0, rows);
  const t0 = performance.now();
  flushSync(() => root!.render(<BareRows notes={notes} />));
  void document.body.getBoundingClientRect();
  const ms = performance.now() - t0;
  await nextFrame();
  return { ms };
}

/** Opens the 1 MB note from the list until its body is in the page. */
export async function openBig() {
  const el = host!;
  const card = [...el.querySelectorAll<HTMLElement>('.note-card')].find((c) => c.querySelector('.note-card-title')?.textContent === 'One megabyte note');
  if (!card) throw new Error('the big note is not in view');
  const t0 = performance.now();
  card.click();
  await until(() => (el.querySelector('.detail-panel.open .note-body')?.childElementCount ?? 0) > 0);
  const ms = performance.now() - t0;
  await nextFrame();
  const close = () => el.querySelector<HTMLElement>('.detail-panel .detail-topbar .btn-icon')?.click();
  close();
  await nextFrame();
  // The panel keeps its last note and that note's rendered body; another note
  // in between makes the next opening a real one.
  el.querySelectorAll<HTMLElement>('.note-card')[1]?.click();
  await until(() => !el.querySelector('.detail-panel.open .note-body')?.textContent?.includes('figure'));
  close();
  await nextFrame();
  return { ms, chars: el.querySelector('.detail-panel .note-body')?.innerHTML.length ?? 0 };
}

/** Floor: the browser's own parse of the same HTML, placed in the page and laid out like the note. */
export async function parseFloor() {
  const box = document.createElement('div');
  box.className = 'note-body';
  const t0 = performance.now();
  const tpl = document.createElement('template');
  tpl.innerHTML = bigHtml;
  box.append(tpl.content);
  document.body.append(box);
  void document.body.getBoundingClientRect();
  const ms = performance.now() - t0;
  box.remove();
  await nextFrame();
  return { ms };
}
