// Runs inside headless Chromium: the in-page OCR engine, the inbox edit stage
// on a large article, and the inbox list on 1,000 items, each beside the
// floor the benchmark compares it with.
import { createRoot, type Root } from 'react-dom/client';
import { flushSync } from 'react-dom';
import { MemoryRouter } from 'react-router';
import { CaptureEditStage } from '../../ui/src/app/inbox/CaptureEditStage';
import { InboxScreen } from '../../ui/src/app/inbox/InboxScreen';
import { sanitizeHtml } from '../../ui/src/lib/markdown';
import { webOcrImage } from '../../ui/src/lib/ocr/web-engine';
import { DB } from '../../ui/src/lib/store/db';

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

/** One in-page recognition of a data-URL image. */
export async function ocr(image: string) {
  const t0 = performance.now();
  const text = await webOcrImage(image);
  return { ms: performance.now() - t0, chars: text.length };
}

/** A generated article of about `bytes` of HTML: headings, paragraphs, lists, a table, images. */
export function article(bytes: number): string {
  const words = 'spaced repetition schedules each review just before the memory fades 间隔 重复 复习'.split(' ');
  const parts: string[] = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const text = Array.from({ length: 60 }, (_, j) => words[(i * 7 + j) % words.length]).join(' ');
    const block =
      i % 12 === 0
        ? `<h2>Section ${i}</h2>`
        : i % 12 === 5
          ? `<ul><li>${text.slice(0, 80)}</li><li><strong>${text.slice(80, 160)}</strong></li></ul>`
          : i % 12 === 9
            ? `<p><img src="https://example.org/img/${i}.png" alt="figure ${i}"></p>`
            : `<p>${text} <a href="https://example.org/${i}">link</a> <em>${i}</em></p>`;
    parts.push(block);
    size += block.length;
  }
  return parts.join('');
}

/** Opening HTML in the edit stage, until the editor holds it laid out; `painted` adds the next frame. */
export async function openStage(html: string) {
  const el = freshHost();
  const t0 = performance.now();
  flushSync(() =>
    root!.render(
      <CaptureEditStage material={{ source: 'web', label: 'example.org', title: 'Article', body: sanitizeHtml(html) }} onBack={() => {}} onSubmit={() => {}} />,
    ),
  );
  // laid out, as the floor is
  void el.offsetHeight;
  const ready = performance.now() - t0;
  await nextFrame();
  return { ms: ready, painted: performance.now() - t0, blocks: el.querySelector('.rich-editor')?.childElementCount ?? 0 };
}

/** The browser's own parse and render of the same HTML into a plain element. */
export async function openFloor(html: string) {
  const el = freshHost();
  const t0 = performance.now();
  const div = document.createElement('div');
  div.innerHTML = html;
  el.appendChild(div);
  void el.offsetHeight;
  const ready = performance.now() - t0;
  await nextFrame();
  return { ms: ready, painted: performance.now() - t0 };
}

async function scrollThrough(): Promise<number[]> {
  const frames: number[] = [];
  const end = document.documentElement.scrollHeight;
  for (let y = 0; y < end; y += 900) {
    const f0 = performance.now();
    window.scrollTo(0, y);
    await nextFrame();
    frames.push(performance.now() - f0);
  }
  window.scrollTo(0, 0);
  return frames;
}

function watchLongTasks(): () => number[] {
  const tasks: number[] = [];
  const observer = new PerformanceObserver((list) => list.getEntries().forEach((e) => tasks.push(e.duration)));
  observer.observe({ type: 'longtask', buffered: false });
  return () => {
    observer.disconnect();
    return tasks;
  };
}

/** Floor of the scroll: a plain page of the same height scrolled the same way. */
export async function scrollFloor(height: number) {
  const el = freshHost();
  el.style.height = `${height}px`;
  const stop = watchLongTasks();
  const frames = await scrollThrough();
  await new Promise((r) => setTimeout(r, 50));
  el.style.height = '';
  return { steps: frames.length, longestFrame: Math.max(...frames), longTasks: stop() };
}

/** The inbox list of `count` items: mount, open the list, scroll it through; the longest task seen. */
export async function inboxList(count: number) {
  localStorage.setItem('veskora-locale', 'en');
  DB.inboxItems = Array.from({ length: count }, (_, i) => ({
    id: `i${i}`,
    title: `Captured item number ${i}`,
    excerpt: `An excerpt of item ${i}: ${'words '.repeat(30)}`,
    source: i % 3 ? 'web' : 'manual',
    status: i % 7 ? 'pending' : 'archived',
    createdAt: '2026-12-15 10:00',
  }));
  const stopMount = watchLongTasks();
  const el = freshHost();
  const t0 = performance.now();
  flushSync(() =>
    root!.render(
      <MemoryRouter>
        <InboxScreen />
      </MemoryRouter>,
    ),
  );
  flushSync(() => el.querySelector<HTMLButtonElement>('.topbar-inbox-btn')!.click());
  const mounted = performance.now() - t0;
  const rows = el.querySelectorAll('.inbox-row').length;
  const height = document.documentElement.scrollHeight;
  await nextFrame();
  const mountTasks = stopMount();
  const stop = watchLongTasks();
  const frames = await scrollThrough();
  await new Promise((r) => setTimeout(r, 50));
  return { mounted, rows, height, mountTasks, steps: frames.length, longestFrame: Math.max(...frames), longTasks: stop() };
}
