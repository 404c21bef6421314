import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchUrlContent } from './fetch-url';

vi.mock('../config', () => ({ FETCH_PROXY_URL: 'https://proxy.test' }));

afterEach(() => {
  vi.unstubAllGlobals();
  delete window.__VESKORA_HOST__;
});

function fakeFetch(status: number, body: string, headers: Record<string, string> = {}) {
  // A plain object rather than a Response, whose constructor invents a Content-Type.
  const response = { ok: status >= 200 && status < 300, status, headers: new Headers(headers), text: async () => body };
  const fetchMock = vi.fn(async (_input: string, _init?: RequestInit) => response);
  vi.stubGlobal('fetch', fetchMock);
  return fetchMock;
}

describe('fetchUrlContent through the proxy', () => {
  it('sends the encoded address and reads the page, final address and type', async () => {
    const fetchMock = fakeFetch(200, '<p>hi</p>', { 'X-Final-Url': 'https://s.org/after', 'Content-Type': 'text/html; charset=utf-8' });
    const page = await fetchUrlContent('https://s.org/a b?x=1&y=é');
    expect(fetchMock).toHaveBeenCalledWith(
      'https://proxy.test/fetch?url=' + encodeURIComponent('https://s.org/a b?x=1&y=é'),
      { headers: { Accept: 'text/html,application/xhtml+xml' } },
    );
    expect(page).toEqual({ html: '<p>hi</p>', finalUrl: 'https://s.org/after', contentType: 'text/html; charset=utf-8' });
  });

  it('falls back to the requested address and text/html', async () => {
    fakeFetch(200, 'x');
    const page = await fetchUrlContent('https://s.org/');
    expect(page.finalUrl).toBe('https://s.org/');
    expect(page.contentType).toBe('text/html');
  });

  it.each([
    [404, '{"message":"page not found upstream"}', 'page not found upstream'],
    [404, '<html>nope</html>', 'HTTP 404'],
    [502, '{"message":""}', 'HTTP 502'],
    [502, '{"error":"x"}', 'HTTP 502'],
    [413, '"just a string"', 'HTTP 413'],
  ])('status %i with %j fails with %j', async (status, body, message) => {
    fakeFetch(status, body);
    await expect(fetchUrlContent('https://s.org/')).rejects.toThrow(message);
  });

  it('passes on the platform error when the proxy cannot be reached', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))));
    await expect(fetchUrlContent('https://s.org/')).rejects.toThrow('Failed to fetch');
  });
});

describe('fetchUrlContent inside the desktop host', () => {
  let invoke: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    invoke = vi.fn();
    window.__VESKORA_HOST__ = { invoke } as unknown as NonNullable<Window['__VESKORA_HOST__']>;
  });

  it('asks the host command and gives its answer unchanged, without the proxy', async () => {
    const fetchMock = fakeFetch(200, '');
    const answer = { html: '<p>x</p>', finalUrl: 'https://s.org/r', contentType: 'text/html' };
    invoke.mockResolvedValue(answer);
    expect(await fetchUrlContent('https://s.org/')).toBe(answer);
    expect(invoke).toHaveBeenCalledWith('collect_url', { url: 'https://s.org/' });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('rejects with the host text as it is', async () => {
    invoke.mockRejectedValue('请求失败: timeout');
    await expect(fetchUrlContent('https://s.org/')).rejects.toBe('请求失败: timeout');
  });
});
