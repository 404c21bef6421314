import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { preloadRichTextEditor } from '../../components/LazyRichTextEditor';
import type { HostBridge } from '../../lib/host/bridge';
import { DB } from '../../lib/store/db';
import { EXTENSION_IMPORT_EVENT } from '../../lib/store/import';
import { InboxScreen } from './InboxScreen';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// A host whose commands answer from `answers` and whose "ocr-result" the test raises.
function fakeHost(answers: Record<string, () => Promise<unknown>>) {
  const listeners = new Map<string, (payload: unknown) => void>();
  const invoke = vi.fn((command: string) => (answers[command] ?? (() => Promise.reject('unexpected')))());
  window.__VESKORA_HOST__ = {
    invoke,
    listen: (event: string, handler: (p: unknown) => void) => {
      listeners.set(event, handler);
      return () => listeners.delete(event);
    },
    isMaximized: async () => false,
    onResized: () => () => {},
    version: '0',
  } as unknown as HostBridge;
  return { invoke, emit: (event: string, payload?: unknown) => act(() => listeners.get(event)?.(payload)) };
}

let host: HTMLDivElement;
let root: Root;
const $ = <T extends Element = HTMLElement>(sel: string) => document.querySelector<T>(sel);
const toast = () => $('.toast-message')?.textContent ?? null;
const flush = () => act(async () => {});

function mount() {
  act(() =>
    root.render(
      <MemoryRouter>
        <InboxScreen />
      </MemoryRouter>,
    ),
  );
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  localStorage.setItem('veskora-locale', 'en');
  DB.inboxItems = [];
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  delete window.__VESKORA_HOST__;
});

describe('inbox screen inside the host', () => {
  it.each([[undefined], ['  \n ']])('an "ocr-result" of %j only says nothing was recognised', (payload) => {
    const { emit } = fakeHost({});
    mount();
    emit('ocr-result', payload);
    expect(toast()).toBe('No text recognized');
    expect($('.capture-edit-stage')).toBeNull();
  });

  it('an "ocr-result" brings the capture view back and opens the text once', async () => {
    const { emit } = fakeHost({});
    DB.inboxItems = [{ id: 'i1', title: 'x', excerpt: 'x', source: 'manual', status: 'pending', createdAt: '2026-01-01 00:00' }];
    mount();
    act(() => $('.topbar-inbox-btn')!.click());
    expect($('.capture-compact')).not.toBeNull();
    emit('ocr-result', ' line a \n\n line b ');
    expect(toast()).toBe('Recognition done, opened in editor');
    expect($('.stage-label')?.textContent).toBe('Screenshot OCR');
    await act(() => preloadRichTextEditor()); // the editor's code arrives on demand
    expect($('.capture-edit-stage .rich-editor')?.innerHTML).toContain('<p>line a</p><p>line b</p>');
  });

  it('drops an image while one is being read, recognises the same file again later, and reports host failures as they are', async () => {
    let finish: (text: string) => void = () => {};
    const { invoke } = fakeHost({
      ocr_image: () => new Promise((ok) => (finish = ok)),
      start_capture: () => Promise.reject('截图失败: 没有显示器'),
    });
    mount();
    act(() => document.querySelectorAll<HTMLButtonElement>('.capture-pill')[1].click());
    const chooser = $<HTMLInputElement>('.wb-cards input[type=file]')!;
    const file = new File([new Uint8Array([137, 80, 78, 71])], 'a.png', { type: 'image/png' });
    const choose = () => {
      Object.defineProperty(chooser, 'files', { value: [file], configurable: true });
      act(() => void chooser.dispatchEvent(new Event('change', { bubbles: true })));
    };
    choose();
    await act(() => vi.waitFor(() => expect(invoke).toHaveBeenCalledTimes(1)));
    expect($<HTMLButtonElement>('.wb-card-upload')!.disabled).toBe(true);
    // a paste while busy is swallowed, not recognised and not inserted
    const paste = new Event('paste', { bubbles: true, cancelable: true }) as Event & { clipboardData: unknown };
    paste.clipboardData = { items: [{ type: 'image/png', getAsFile: () => file }] };
    act(() => void $('.capture-input')!.dispatchEvent(paste));
    expect(paste.defaultPrevented).toBe(true);
    await act(() => new Promise((ok) => setTimeout(ok, 50)));
    expect(invoke).toHaveBeenCalledTimes(1);

    await act(async () => finish('   '));
    expect(toast()).toBe('No text recognized');
    choose();
    await act(() => vi.waitFor(() => expect(invoke).toHaveBeenCalledTimes(2)));
    await act(async () => finish('again'));
    expect($('.stage-label')?.textContent).toBe('Image OCR');

    act(() => $<HTMLButtonElement>('.capture-edit-stage .stage-topbar button')!.click());
    act(() => $<HTMLButtonElement>('.wb-card-region')!.click());
    await flush();
    expect(toast()).toBe('截图失败: 没有显示器');
  });
});

describe('inbox screen and the extension', () => {
  it.each([
    ['duplicate', 'Already in inbox, duplicate skipped'],
    ['card', 'Card received from extension'],
    ['note', 'Content received from extension'],
  ])('shows the import flash %s once', (flash, message) => {
    sessionStorage.setItem('vesko-import-flash', flash);
    mount();
    expect(toast()).toBe(message);
    expect(sessionStorage.getItem('vesko-import-flash')).toBeNull();
  });

  it('refreshes the list on an import event', () => {
    mount();
    expect($('.topbar-inbox-btn')).toBeNull();
    const item = { id: 'i9', title: 'From ext', excerpt: 'e', source: 'web', status: 'pending', createdAt: '2026-01-01 00:00' };
    DB.inboxItems = [item];
    act(() => void window.dispatchEvent(new CustomEvent(EXTENSION_IMPORT_EVENT, { detail: { ok: true, kind: 'note', item } })));
    expect(toast()).toBe('Content received from extension');
    expect($('.topbar-inbox-count')?.textContent).toBe('1');
  });
});
