import { act, StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type Analytics = typeof import('./analytics');
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

let beacon: ReturnType<typeof vi.fn>;
let fetchMock: ReturnType<typeof vi.fn>;

// A new document load: module state gone, storage kept.
async function load(url: string): Promise<Analytics> {
  vi.stubEnv('VITE_ANALYTICS_URL', url);
  vi.resetModules();
  return import('./analytics');
}

async function sent(): Promise<Array<{ via: string; url: string; record: Record<string, unknown>; type?: string; init?: RequestInit }>> {
  const out = [];
  for (const [url, blob] of beacon.mock.calls.filter((_c, i) => beacon.mock.results[i].value === true)) {
    // a string body is what makes the beacon go out as text/plain
    out.push({ via: 'beacon', url, type: typeof blob === 'string' ? 'text/plain' : 'other', record: JSON.parse(String(blob)) });
  }
  for (const [url, init] of fetchMock.mock.calls) {
    out.push({ via: 'fetch', url, init, record: JSON.parse(init.body) });
  }
  return out;
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  beacon = vi.fn(() => true);
  fetchMock = vi.fn(() => Promise.resolve(new Response(null, { status: 204 })));
  Object.defineProperty(navigator, 'sendBeacon', { value: beacon, configurable: true, writable: true });
  vi.stubGlobal('fetch', fetchMock);
});
afterEach(() => {
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete (window as { __VESKORA_HOST__?: unknown }).__VESKORA_HOST__;
});

describe('without a collector', () => {
  it.each(['', '   '])('URL %j: nothing is sent and no id is made', async (url) => {
    const a = await load(url);
    await a.track('card_created', { type: 'question' });
    a.identifyUser('a@example.com');
    a.initAnalytics();
    expect(beacon).not.toHaveBeenCalled();
    expect(fetchMock).not.toHaveBeenCalled();
    expect([localStorage.length, sessionStorage.length]).toEqual([0, 0]);
  });
});

describe('sending', () => {
  it('hands the record to the beacon as text/plain, fields in order, at base URL + /event', async () => {
    const a = await load('http://collector.test');
    await a.track('note_created', { source: 'web' });
    const [only, ...rest] = await sent();
    expect(rest).toEqual([]);
    expect(only.url).toBe('http://collector.test/event');
    expect(only.type).toBe('text/plain');
    expect(Object.keys(only.record)).toEqual(['event_type', 'user_id', 'anonymous_id', 'session_id', 'site', 'metadata', 'referrer']);
    expect(only.record).toMatchObject({ event_type: 'note_created', user_id: null, site: 'web', metadata: { source: 'web' }, referrer: null });
    expect(only.record.anonymous_id).toMatch(UUID_V4);
    expect(only.record.session_id).toMatch(UUID_V4);
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it.each([
    ['refused', () => false],
    ['throwing', () => {
      throw new TypeError('beacon blocked');
    }],
  ])('a %s beacon falls back to a keep-alive JSON POST of the same record', async (_n, impl) => {
    beacon.mockImplementation(impl);
    const a = await load('http://collector.test');
    await a.track('card_created', { type: 'article' });
    const [post] = await sent();
    expect(post.via).toBe('fetch');
    expect(post.url).toBe('http://collector.test/event');
    expect(post.init).toMatchObject({ method: 'POST', headers: { 'Content-Type': 'application/json' }, keepalive: true });
    expect(post.record).toMatchObject({ event_type: 'card_created', metadata: { type: 'article' } });
  });

  it('without a beacon facility it posts, and a failing POST is ignored', async () => {
    Object.defineProperty(navigator, 'sendBeacon', { value: undefined, configurable: true, writable: true });
    fetchMock.mockImplementation(() => Promise.reject(new TypeError('offline')));
    const a = await load('http://collector.test');
    await expect(a.track('page_view', { path: '/' })).resolves.toBeUndefined();
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it('sends metadata null for an empty record and the referrer when there is one', async () => {
    vi.spyOn(document, 'referrer', 'get').mockReturnValue('https://from.example/');
    const a = await load('http://collector.test');
    await a.track('page_view', {});
    await a.track('page_view');
    const records = (await sent()).map((s) => s.record);
    expect(records.map((r) => [r.metadata, r.referrer])).toEqual([
      [null, 'https://from.example/'],
      [null, 'https://from.example/'],
    ]);
  });

  it('marks events from inside the desktop host', async () => {
    (window as { __VESKORA_HOST__?: unknown }).__VESKORA_HOST__ = { setTheme: async () => {} };
    const a = await load('http://collector.test');
    await a.track('page_view', { path: '/' });
    expect((await sent())[0].record.site).toBe('desktop');
  });
});

describe('identifiers', () => {
  it('are made once, reused within the document, and the session id is new for each run', async () => {
    let a = await load('http://collector.test');
    await a.track('page_view', { path: '/' });
    const anon = localStorage.getItem('__veskora_analytics_anon_id');
    const session = sessionStorage.getItem('__veskora_analytics_session');
    expect(anon).toMatch(UUID_V4);
    expect(session).toMatch(UUID_V4);
    await a.track('page_view', { path: '/cards' });
    a = await load('http://collector.test'); // reload in the same window session
    await a.track('page_view', { path: '/review' });
    sessionStorage.clear(); // a new run of the app
    a = await load('http://collector.test');
    await a.track('page_view', { path: '/' });
    const ids = (await sent()).map((s) => [s.record.anonymous_id, s.record.session_id]);
    expect(ids.slice(0, 3)).toEqual([[anon, session], [anon, session], [anon, session]]);
    expect(ids[3][0]).toBe(anon);
    expect(ids[3][1]).not.toBe(session);
    expect(ids[3][1]).toMatch(UUID_V4);
  });

  it.each([
    ['local storage cannot be written', 'setItem'],
    ['storage cannot be read', 'getItem'],
  ] as const)('when %s the event is not sent', async (_n, method) => {
    vi.spyOn(Storage.prototype, method).mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    const a = await load('http://collector.test');
    await a.track('page_view', { path: '/' });
    expect(beacon).not.toHaveBeenCalled();
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('uuidV4 gives version-4 texts', async () => {
    const a = await load('http://collector.test');
    const seen = new Set<string>();
    for (let i = 0; i < 200; i++) {
      const id = a.uuidV4();
      expect(id).toMatch(UUID_V4);
      seen.add(id);
    }
    expect(seen.size).toBe(200);
  });
});

describe('identifyUser and page views', () => {
  it('sends identify and tags every later event of the document; a reload starts anonymous', async () => {
    let a = await load('http://collector.test');
    await a.track('page_view', { path: '/' });
    a.identifyUser('ada@example.com');
    await a.track('card_created', { type: 'question' });
    a = await load('http://collector.test');
    await a.track('page_view', { path: '/' });
    const records = (await sent()).map((s) => [s.record.event_type, s.record.user_id, s.record.metadata]);
    expect(records).toEqual([
      ['page_view', null, { path: '/' }],
      ['identify', 'ada@example.com', { user_id: 'ada@example.com', login_provider: 'email' }],
      ['card_created', 'ada@example.com', { type: 'question' }],
      ['page_view', null, { path: '/' }],
    ]);
  });

  it('AnalyticsInit sends one page view with path and title, even under StrictMode', async () => {
    vi.stubEnv('VITE_ANALYTICS_URL', 'http://collector.test');
    vi.resetModules();
    const { AnalyticsInit } = await import('./AnalyticsInit');
    document.title = 'Veskora · AI Knowledge';
    window.history.replaceState(null, '', '/review');
    (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
    const host = document.createElement('div');
    const root = createRoot(host);
    await act(async () => root.render(<StrictMode><AnalyticsInit /></StrictMode>));
    await act(async () => root.unmount());
    const records = (await sent()).map((s) => [s.record.event_type, s.record.metadata]);
    expect(records).toEqual([['page_view', { path: '/review', title: 'Veskora · AI Knowledge' }]]);
    expect(host.innerHTML).toBe('');
  });
});
