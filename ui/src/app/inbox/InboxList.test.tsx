import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { InboxItem } from '../../lib/store/types';
import { applyLocale } from '../../lib/i18n';
import { InboxList, ROW_HEIGHT } from './InboxList';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
// The page offset the list reports; the list sits at the top of the page.
let scrolled = 0;

const items = (count: number): InboxItem[] =>
  Array.from({ length: count }, (_, i) => ({
    id: `i${i}`,
    title: `Item ${i}`,
    excerpt: `Excerpt ${i}`,
    source: i % 2 ? 'web' : 'manual',
    status: i % 3 ? 'pending' : 'archived',
    createdAt: '2026-12-01 09:00',
  }));

const rows = () => Array.from(document.querySelectorAll<HTMLElement>('.inbox-row'));

function scrollTo(y: number) {
  scrolled = y;
  act(() => void window.dispatchEvent(new Event('scroll')));
}

function show(list: InboxItem[], handlers: Partial<Record<'onArchive' | 'onEdit' | 'onDelete', (item: InboxItem) => void>> = {}) {
  act(() => root.render(<InboxList items={list} onArchive={handlers.onArchive ?? (() => {})} onEdit={handlers.onEdit ?? (() => {})} onDelete={handlers.onDelete ?? (() => {})} />));
}

beforeEach(() => {
  scrolled = 0;
  localStorage.setItem('veskora-locale', 'en');
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const top = this.classList.contains('inbox-list') ? -scrolled : 0;
    return { top, bottom: top, left: 0, right: 0, width: 0, height: 0, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
  });
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.restoreAllMocks();
});

describe('inbox list rows', () => {
  it.each([
    { name: 'at the top', path: [0] },
    { name: 'one step down', path: [900] },
    { name: 'many steps down', path: [900, 1800, 2700, 3600, 4500] },
    { name: 'a jump far down and back', path: [60_000, 0] },
    { name: 'small steps, less than a row', path: [30, 60, 90, 120, 150] },
    { name: 'to the very end', path: [900, 1000 * ROW_HEIGHT] },
  ])('show the item of their place $name', ({ path }) => {
    const list = items(1000);
    show(list);
    for (const y of path) scrollTo(y);
    const shown = rows();
    expect(shown.length).toBeGreaterThan(0);
    for (const row of shown) {
      const index = parseInt(row.style.top, 10) / ROW_HEIGHT;
      const item = list[index];
      expect(row.dataset.id).toBe(item.id);
      expect(row.querySelector('.inbox-row-title')?.textContent).toBe(item.title);
      expect(row.querySelector('.inbox-status')?.classList.contains(item.status)).toBe(true);
      expect(row.querySelector('.inbox-archive') !== null).toBe(item.status === 'pending');
    }
    // every place in view is covered once, in order
    const tops = shown.map((r) => parseInt(r.style.top, 10));
    expect(new Set(tops).size).toBe(tops.length);
    expect(tops).toEqual([...tops].sort((a, b) => a - b));
    const last = Math.min(list.length, Math.ceil((path.at(-1)! + window.innerHeight) / ROW_HEIGHT)) - 1;
    expect(tops).toContain(last * ROW_HEIGHT);
    expect(tops).toContain(Math.min(last, Math.floor(path.at(-1)! / ROW_HEIGHT)) * ROW_HEIGHT);
  });

  it('acts on the item a row shows after it was handed to another item', () => {
    const onDelete = vi.fn();
    const list = items(1000);
    show(list, { onDelete });
    scrollTo(40 * ROW_HEIGHT);
    const row = rows().find((r) => r.dataset.id === 'i45')!;
    act(() => row.querySelector<HTMLButtonElement>('.inbox-delete')!.click());
    expect(onDelete).toHaveBeenLastCalledWith(list[45]);
  });

  it('does not carry the focus of a row to the item it shows next', () => {
    const list = items(1000);
    show(list);
    const button = rows()[0].querySelector<HTMLButtonElement>('.inbox-delete')!;
    act(() => button.focus());
    expect(document.activeElement).toBe(button);
    scrollTo(200 * ROW_HEIGHT);
    const holder = document.activeElement?.closest<HTMLElement>('.inbox-row');
    expect(holder?.dataset.id ?? null).toBe(null);
  });

  it('draws an item added right after the list opened, before the next frame', () => {
    const [first, added] = items(2);
    show([first]);
    show([added, first]);
    expect(rows().map((r) => r.dataset.id)).toEqual(['i1', 'i0']);
  });

  it('redraws the row texts in a newly chosen language', () => {
    show(items(30));
    const labels = () => new Set(rows().map((r) => r.querySelector('.inbox-delete')?.getAttribute('aria-label')));
    expect(labels()).toEqual(new Set(['Delete']));
    act(() => applyLocale('zh'));
    expect(labels()).toEqual(new Set(['删除']));
    expect(new Set(rows().map((r) => r.querySelector('.inbox-row-meta span')?.textContent))).toEqual(new Set(['网页', '手动']));
  });

  it.each([
    { name: 'the last item', gone: 'i39' },
    { name: 'an item in the middle of the view', gone: 'i35' },
    { name: 'the first item, out of view', gone: 'i0' },
  ])('show the right items after $name is deleted', ({ gone }) => {
    const list = items(40);
    show(list);
    scrollTo(40 * ROW_HEIGHT);
    const shorter = list.filter((i) => i.id !== gone);
    show(shorter);
    const ids = rows().map((r) => r.dataset.id);
    expect(ids).not.toContain(gone);
    expect(ids).toContain('i38');
    for (const row of rows()) {
      const item = shorter[parseInt(row.style.top, 10) / ROW_HEIGHT];
      expect(row.dataset.id).toBe(item.id);
      expect(row.querySelector('.inbox-row-title')?.textContent).toBe(item.title);
    }
  });
});
