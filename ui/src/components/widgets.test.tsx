import type { Editor } from '@tiptap/react';
import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ConfirmDialog } from './ConfirmDialog';
import { MemoryRouter } from 'react-router';
import { ResultDialog } from './ResultDialog';
import { RichTextEditor } from './RichTextEditor';
import { SearchPalette } from './SearchPalette';
import { useNotify } from './useNotify';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;

function render(node: ReactNode) {
  act(() => root.render(node));
}
const $ = <T extends Element = HTMLElement>(sel: string) => document.querySelector<T>(sel);
const escape = () => act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
function clickOn(el: Element | null) {
  act(() => {
    el!.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true }));
    el!.dispatchEvent(new MouseEvent('click', { bubbles: true }));
  });
}

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('veskora-locale', 'zh');
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
});

describe('ConfirmDialog', () => {
  it.each([
    { name: 'Escape', act: escape, cancels: 1 },
    { name: 'backdrop click', act: () => clickOn($('.confirm-dialog')), cancels: 1 },
    { name: 'click inside the box', act: () => clickOn($('.confirm-dialog-message')), cancels: 0 },
  ])('$name', ({ act: run, cancels }) => {
    const onCancel = vi.fn();
    const onConfirm = vi.fn();
    render(<ConfirmDialog open title="T" message="M" onConfirm={onConfirm} onCancel={onCancel} />);
    run();
    expect(onCancel).toHaveBeenCalledTimes(cancels);
    expect(onConfirm).not.toHaveBeenCalled();
  });

  it('danger variant: warning icon, danger button, focus starts on cancel', () => {
    render(<ConfirmDialog open danger title="Delete?" onConfirm={() => {}} onCancel={() => {}} />);
    expect($('.confirm-dialog-icon')).not.toBeNull();
    expect($('.confirm-dialog-actions .btn-danger')?.textContent).toBe('确认');
    expect(document.activeElement?.textContent).toBe('取消');
  });

  it('closed: renders nothing and ignores Escape', () => {
    const onCancel = vi.fn();
    render(<ConfirmDialog open={false} title="T" onConfirm={() => {}} onCancel={onCancel} />);
    escape();
    expect($('.confirm-dialog')).toBeNull();
    expect(onCancel).not.toHaveBeenCalled();
  });
});

describe('ResultDialog', () => {
  it.each([
    { name: 'no secondary: Escape does nothing', secondary: false, run: escape, primary: 0, second: 0 },
    { name: 'no secondary: backdrop is primary', secondary: false, run: () => clickOn($('.confirm-dialog')), primary: 1, second: 0 },
    { name: 'secondary: Escape is secondary', secondary: true, run: escape, primary: 0, second: 1 },
    { name: 'secondary: backdrop is secondary', secondary: true, run: () => clickOn($('.confirm-dialog')), primary: 0, second: 1 },
  ])('$name', ({ secondary, run, primary, second }) => {
    const onPrimary = vi.fn();
    const onSecondary = vi.fn();
    render(<ResultDialog open title="Done" onPrimary={onPrimary} {...(secondary ? { secondaryText: 'Another', onSecondary } : {})} />);
    expect(document.querySelectorAll('.confirm-dialog-actions .btn').length).toBe(secondary ? 2 : 1);
    run();
    expect(onPrimary).toHaveBeenCalledTimes(primary);
    expect(onSecondary).toHaveBeenCalledTimes(second);
  });

  it('needs both the text and the handler to show a secondary button', () => {
    render(<ResultDialog open title="Done" secondaryText="Orphan text" onPrimary={() => {}} />);
    expect(document.querySelectorAll('.confirm-dialog-actions .btn').length).toBe(1);
  });
});

describe('notify', () => {
  let api: ReturnType<typeof useNotify>;
  function Probe() {
    api = useNotify();
    return <span id="msg">{api.toast.message}</span>;
  }

  it('a newer message restarts the 2000 ms; an undo toast lasts 5000 ms', () => {
    vi.useFakeTimers();
    render(<Probe />);
    const msg = () => $('#msg')!.textContent;
    act(() => api.notify('first'));
    act(() => void vi.advanceTimersByTime(1500));
    act(() => api.notify('second'));
    act(() => void vi.advanceTimersByTime(1900));
    expect(msg()).toBe('second');
    act(() => void vi.advanceTimersByTime(100));
    expect(msg()).toBe('');
    act(() => api.notifyWithAction('deleted', { label: 'Undo', onClick: () => {} }));
    act(() => void vi.advanceTimersByTime(4999));
    expect(msg()).toBe('deleted');
    act(() => void vi.advanceTimersByTime(1));
    expect(msg()).toBe('');
  });
});

describe('RichTextEditor', () => {
  const editable = () => $('.rich-editor')!;

  it('keeps block data-URL images, only h2/h3 headings, and replaces content when the property changes', () => {
    const onChange = vi.fn();
    const img = 'data:image/png;base64,iVBORw0KGgo=';
    render(<RichTextEditor content={`<h1>Top</h1><p>a<img src="${img}">b</p><h3>Sub</h3>`} onChange={onChange} />);
    const html = editable().innerHTML;
    expect(html).toContain(`<img src="${img}"`);
    expect(editable().querySelector('p > img')).toBeNull();
    expect(editable().querySelector('h1')).toBeNull();
    expect(editable().querySelector('h3')?.textContent).toBe('Sub');
    render(<RichTextEditor content="<p>Other item</p>" onChange={onChange} />);
    expect(editable().textContent).toBe('Other item');
    render(<RichTextEditor content="" onChange={onChange} />);
    expect(editable().textContent).toBe('');
    expect(onChange).not.toHaveBeenCalled();
  });

  it.each([
    { name: 'a heading', html: '<p>a</p><h2>Sub</h2>' },
    { name: 'an image', html: '<p>a</p><img src="data:image/png;base64,iVBORw0KGgo=">' },
    { name: 'a list', html: '<ul><li><p>one</p></li></ul>' },
    { name: 'a quote', html: '<blockquote><p>q</p></blockquote>' },
    { name: 'a paragraph', html: '<h2>Top</h2><p>a</p>' },
  ])('a body ending in $name reports only real edits', ({ html }) => {
    const onChange = vi.fn();
    render(<RichTextEditor content={html} onChange={onChange} />);
    const editor = (editable() as HTMLElement & { editor: Editor }).editor;
    act(() => void editor.commands.setTextSelection(2));
    act(() => void editor.commands.blur());
    expect(onChange).not.toHaveBeenCalled();
    act(() => void editor.commands.insertContentAt(1, 'Z'));
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(editable().textContent?.startsWith('Z')).toBe(true);
  });

  it.each([
    { name: 'Ctrl+Enter', init: { ctrlKey: true }, withSubmit: true, submits: 1 },
    { name: 'Cmd+Enter', init: { metaKey: true }, withSubmit: true, submits: 1 },
    { name: 'plain Enter', init: {}, withSubmit: true, submits: 0 },
    { name: 'Ctrl+Enter without a submit action', init: { ctrlKey: true }, withSubmit: false, submits: 0 },
  ])('$name', ({ init, withSubmit, submits }) => {
    const onSubmit = vi.fn();
    render(<RichTextEditor content="<p>x</p>" onChange={() => {}} onSubmitShortcut={withSubmit ? onSubmit : undefined} />);
    const event = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true, ...init });
    act(() => void editable().dispatchEvent(event));
    expect(onSubmit).toHaveBeenCalledTimes(submits);
    if (submits) expect(event.defaultPrevented).toBe(true);
  });

  it('shows the placeholder when empty', () => {
    localStorage.setItem('veskora-locale', 'en');
    render(<RichTextEditor content="" onChange={() => {}} />);
    expect(editable().querySelector('[data-placeholder]')?.getAttribute('data-placeholder')).toBe('Type content, or press / to choose a block…');
  });
});

describe('SearchPalette', () => {
  it('Ctrl+K focuses the query at once, so the keys typed next are not lost', () => {
    vi.useFakeTimers();
    const outside = document.createElement('button');
    document.body.appendChild(outside);
    outside.focus();
    render(
      <MemoryRouter>
        <SearchPalette />
      </MemoryRouter>,
    );
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, cancelable: true })));
    // no timer has run: the input must already hold the focus
    expect(document.activeElement).toBe($('.search-palette-input input'));
    escape();
    expect($('.search-palette')).toBeNull();
    expect(document.activeElement).toBe(outside);
    outside.remove();
  });
});
