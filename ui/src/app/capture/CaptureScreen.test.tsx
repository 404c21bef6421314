import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { tr } from '../../lib/i18n';
import { CaptureScreen } from './CaptureScreen';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

type Handler = (args?: Record<string, unknown>) => Promise<unknown>;

let host: HTMLDivElement;
let root: Root;
let handlers: Record<string, Handler>;
let calls: Array<[string, Record<string, unknown> | undefined]>;
let canvases: Array<[number, number]>;
let context: { drawImage: ReturnType<typeof vi.fn> } | null;
let natural = { width: 1920, height: 1080 };

function setWindow(width: number, height: number) {
  Object.defineProperty(window, 'innerWidth', { value: width, configurable: true });
  Object.defineProperty(window, 'innerHeight', { value: height, configurable: true });
}

function installHost() {
  Object.defineProperty(window, '__VESKORA_HOST__', {
    configurable: true,
    value: {
      invoke: (command: string, args?: Record<string, unknown>) => {
        calls.push([command, args]);
        const handler = handlers[command];
        return handler ? handler(args) : Promise.resolve(null);
      },
      listen: () => () => undefined,
    },
  });
}

const flush = () => act(async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
  await new Promise((r) => setTimeout(r, 0));
});

async function mount() {
  act(() => root.render(<CaptureScreen />));
  await flush();
}

const $ = <T extends Element = HTMLElement>(sel: string) => document.querySelector<T>(sel);
const called = (command: string) => calls.filter(([c]) => c === command);

type PointerType = 'pointerdown' | 'pointermove' | 'pointerup' | 'lostpointercapture';
// `buttons` is what is held during the event: the main button from the press until the release.
function pointer(type: PointerType, x: number, y: number, target: Element | null = $('.cap-root'), button = 0, buttons = type === 'pointerup' ? 0 : 1 << button) {
  act(() => void target!.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x, clientY: y, button, buttons })));
}

function drag(x1: number, y1: number, x2: number, y2: number) {
  pointer('pointerdown', x1, y1);
  pointer('pointermove', x2, y2);
  pointer('pointerup', x2, y2);
}

function key(name: string) {
  const event = new KeyboardEvent('keydown', { key: name, cancelable: true });
  act(() => void window.dispatchEvent(event));
  return event;
}

function rectStyle() {
  const r = $('.cap-rect');
  return r && [r.style.left, r.style.top, r.style.width, r.style.height].join(' ');
}

beforeEach(() => {
  calls = [];
  canvases = [];
  natural = { width: 1920, height: 1080 };
  context = { drawImage: vi.fn() };
  handlers = { request_capture_image: async () => 'SCREEN' };
  setWindow(1920, 1080);
  installHost();
  vi.spyOn(HTMLImageElement.prototype, 'naturalWidth', 'get').mockImplementation(() => natural.width);
  vi.spyOn(HTMLImageElement.prototype, 'naturalHeight', 'get').mockImplementation(() => natural.height);
  vi.spyOn(HTMLImageElement.prototype, 'getBoundingClientRect').mockImplementation(
    () => ({ left: 0, top: 0, width: window.innerWidth, height: window.innerHeight }) as DOMRect,
  );
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(() => context as unknown as CanvasRenderingContext2D);
  vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockImplementation(function (this: HTMLCanvasElement) {
    canvases.push([this.width, this.height]);
    return 'data:image/png;base64,CROP';
  });
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  delete (window as { __VESKORA_HOST__?: unknown }).__VESKORA_HOST__;
  vi.restoreAllMocks();
});

describe('CaptureScreen', () => {
  it('renders nothing outside the desktop host', async () => {
    delete (window as { __VESKORA_HOST__?: unknown }).__VESKORA_HOST__;
    await mount();
    expect(host.innerHTML).toBe('');
  });

  it('shows the picture once loaded, undarkened until the first pointer-down', async () => {
    await mount();
    expect(called('request_capture_image')).toHaveLength(1);
    expect($<HTMLImageElement>('.cap-shot')!.getAttribute('src')).toBe('data:image/png;base64,SCREEN');
    expect($('.cap-rect')).toBeNull();
    expect($('.cap-hint')!.textContent).toBe(tr('capturePage.hint'));
  });

  it('stays empty when the picture cannot be had, and Escape still cancels', async () => {
    handlers.request_capture_image = () => Promise.reject('没有待识别的截图');
    await mount();
    expect(host.innerHTML).toBe('');
    expect(key('Escape').defaultPrevented).toBe(true);
    expect(called('cancel_capture')).toHaveLength(1);
  });

  it.each([
    ['a click without movement', [50, 50, 50, 50], false],
    ['8 px wide', [50, 50, 58, 150], false],
    ['8 px high', [50, 50, 150, 58], false],
    ['9 × 9', [50, 50, 59, 59], true],
  ])('%s: toolbar %s', async (_name, [x1, y1, x2, y2], toolbar) => {
    await mount();
    drag(x1, y1, x2, y2);
    expect($('.cap-rect')).not.toBeNull();
    expect(!!$('.cap-toolbar')).toBe(toolbar);
    key('Enter');
    await flush();
    expect(called('ocr_image')).toHaveLength(toolbar ? 1 : 0);
  });

  it('gives the same rectangle whichever way the drag goes; other buttons do nothing', async () => {
    await mount();
    drag(300, 200, 100, 50);
    const upLeft = rectStyle();
    drag(100, 50, 300, 200);
    expect(rectStyle()).toBe(upLeft);
    expect(upLeft).toBe('100px 50px 200px 150px');
    pointer('pointerdown', 5, 5, $('.cap-root'), 2);
    expect(rectStyle()).toBe(upLeft);
  });

  it.each([
    ['in the open', [300, 200, 400, 250], ['300px', '262px']],
    ['at the left edge', [0, 10, 50, 60], ['12px', '72px']],
    ['near the right edge', [1700, 10, 1800, 60], ['1680px', '72px']],
    ['near the bottom', [300, 960, 400, 1010], ['300px', '1020px']],
  ])('places the toolbar %s', async (_name, [x1, y1, x2, y2], [left, top]) => {
    await mount();
    drag(x1, y1, x2, y2);
    const bar = $('.cap-toolbar')!;
    expect([bar.style.left, bar.style.top]).toEqual([left, top]);
  });

  it.each([
    ['a move with no button held (released outside the window)', () => pointer('pointermove', 250, 250, $('.cap-root'), 0, 0)],
    ['the pointer capture lost', () => pointer('lostpointercapture', 250, 250)],
  ])('the drag ends on %s: the rectangle stops following the pointer', async (_name, end) => {
    await mount();
    pointer('pointerdown', 100, 100);
    pointer('pointermove', 200, 150);
    end();
    pointer('pointermove', 400, 300, $('.cap-root'), 0, 0);
    pointer('pointermove', 420, 320);
    expect(rectStyle()).toBe('100px 100px 100px 50px');
    expect($('.cap-toolbar')).not.toBeNull();
  });

  it('the release point ends the rectangle when the moves before it were not delivered', async () => {
    await mount();
    pointer('pointerdown', 100, 100);
    pointer('pointermove', 200, 150);
    pointer('pointerup', 340, 210);
    expect(rectStyle()).toBe('100px 100px 240px 110px');
  });

  it('a pointer-down on the toolbar does not start a new rectangle', async () => {
    await mount();
    drag(100, 100, 300, 200);
    pointer('pointerdown', 150, 230, $('.cap-btn-ghost'));
    expect(rectStyle()).toBe('100px 100px 200px 100px');
    act(() => $<HTMLButtonElement>('.cap-btn-ghost')!.click());
    expect(called('cancel_capture')).toHaveLength(1);
  });

  it('crops at full device resolution and finishes with the trimmed text', async () => {
    natural = { width: 2880, height: 1620 }; // a display scaled 150 %
    handlers.ocr_image = async () => '  识别 text \n';
    await mount();
    drag(100, 50, 200, 90);
    act(() => $<HTMLButtonElement>('.cap-btn-primary')!.click());
    await flush();
    expect(canvases).toEqual([[150, 60]]);
    expect(context!.drawImage).toHaveBeenCalledWith($('.cap-shot'), 150, 75, 150, 60, 0, 0, 150, 60);
    expect(called('ocr_image')).toEqual([['ocr_image', { image: 'data:image/png;base64,CROP' }]]);
    expect(called('finish_capture')).toEqual([['finish_capture', { text: '识别 text' }]]);
    expect($('.cap-busy')).not.toBeNull(); // stays busy until the host closes the window
  });

  it('starts nothing new while busy, but Escape still cancels', async () => {
    let answer: (text: string) => void = () => undefined;
    handlers.ocr_image = () => new Promise((r) => (answer = r));
    await mount();
    drag(100, 100, 300, 200);
    key('Enter');
    await flush();
    expect($('.cap-busy')!.textContent).toBe(tr('capturePage.busy'));
    expect($('.cap-spinner')).not.toBeNull();
    expect($('.cap-toolbar')).toBeNull();
    key('Enter');
    pointer('pointerdown', 10, 10);
    await flush();
    expect(called('ocr_image')).toHaveLength(1);
    expect(rectStyle()).toBe('100px 100px 200px 100px');
    key('Escape');
    expect(called('cancel_capture')).toHaveLength(1);
    await act(async () => answer('text'));
  });

  it.each([
    ['an empty text', () => Promise.resolve('  \n '), () => tr('capturePage.emptyRetry'), false],
    ['a host error string', () => Promise.reject('OCR 引擎不可用: 缺少语言包'), () => 'OCR 引擎不可用: 缺少语言包', true],
    ['an Error', () => Promise.reject(new Error('boom')), () => 'boom', true],
    ['anything else', () => Promise.reject({}), () => tr('capturePage.failRetry'), true],
  ])('after %s shows the message and keeps the rectangle', async (_name, ocr, message, logged) => {
    handlers.ocr_image = ocr;
    await mount();
    drag(100, 100, 300, 200);
    key('Enter');
    await flush();
    expect($('.cap-busy')).toBeNull();
    expect($('.cap-error')!.textContent).toBe(message());
    expect(rectStyle()).toBe('100px 100px 200px 100px');
    expect(called('finish_capture')).toHaveLength(0);
    expect(vi.mocked(console.error).mock.calls.some((c) => c[0] === 'OCR 识别失败:')).toBe(logged);
    // A new drag keeps the message.
    drag(120, 120, 320, 220);
    expect($('.cap-error')!.textContent).toBe(message());
  });

  it('fails with the canvas message when no 2D context can be had', async () => {
    context = null;
    await mount();
    drag(100, 100, 300, 200);
    key('Enter');
    await flush();
    expect($('.cap-error')!.textContent).toBe(tr('capturePage.canvasFail'));
    expect(called('ocr_image')).toHaveLength(0);
  });
});
