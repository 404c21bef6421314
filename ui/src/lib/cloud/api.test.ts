import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  apiBaseUrl,
  apiDeleteSnapshot,
  apiGetSnapshot,
  apiLogin,
  apiLogout,
  apiMe,
  apiPutSnapshot,
  apiRegister,
  apiRequest,
  getSessionToken,
  isCloudConfigured,
  setSessionToken,
} from './api';
import { fakeService } from './fake-service';

const settings = vi.hoisted(() => ({ base: 'http://api.test' }));
vi.mock('../config', () => ({
  get API_BASE_URL() {
    return settings.base;
  },
}));

let service: ReturnType<typeof fakeService>;
beforeEach(() => {
  settings.base = 'http://api.test';
  localStorage.clear();
  service = fakeService();
  vi.stubGlobal('fetch', service.fetch);
});
afterEach(() => vi.unstubAllGlobals());

describe('configuration', () => {
  it.each([
    ['http://api.test', true],
    ['https://api.test', true],
    ['  https://api.test  ', true],
    ['HTTPS://api.test', false],
    ['ftp://api.test', false],
    ['', false],
  ])('%j configured: %s', (base, configured) => {
    settings.base = base;
    expect(isCloudConfigured()).toBe(configured);
  });

  it.each(['', '   '])('an empty base %j answers "not configured" without the network', async (base) => {
    settings.base = base;
    expect(await apiRequest('/api/auth/me', { auth: true })).toEqual({ ok: false, status: 0, error: 'not configured' });
    expect(await apiGetSnapshot()).toEqual({ ok: false, status: 0, data: null, updatedAt: null });
    expect(service.fetch).not.toHaveBeenCalled();
  });

  it('trims the base', () => {
    settings.base = ' http://api.test ';
    expect(apiBaseUrl()).toBe('http://api.test');
  });
});

describe('apiRequest', () => {
  it('refuses an authenticated call without a token, sending nothing', async () => {
    expect(await apiRequest('/api/snapshot', { auth: true })).toEqual({ ok: false, status: 401, error: 'unauthenticated' });
    expect(service.fetch).not.toHaveBeenCalled();
  });

  it('sends JSON with the bearer token and only the headers it needs', async () => {
    setSessionToken('tok');
    await apiRequest('/x', { method: 'PUT', body: { a: [1] }, auth: true });
    await apiRequest('/y');
    expect(service.calls).toEqual([
      { method: 'PUT', path: '/x', headers: { 'Content-Type': 'application/json', Authorization: 'Bearer tok' }, body: { a: [1] } },
      { method: 'GET', path: '/y', headers: {}, body: undefined },
    ]);
  });

  it.each([
    ['error text from the body', { status: 400, raw: '{"error":"Invalid login credentials"}' }, { ok: false, status: 400, data: { error: 'Invalid login credentials' }, error: 'Invalid login credentials' }],
    ['HTML error page', { status: 502, raw: '<html>Bad gateway</html>' }, { ok: false, status: 502, data: null, error: 'HTTP 502' }],
    ['empty error text', { status: 500, raw: '{"error":""}' }, { ok: false, status: 500, data: { error: '' }, error: 'HTTP 500' }],
    ['error that is no text', { status: 500, raw: '{"error":{"code":1}}' }, { ok: false, status: 500, data: { error: { code: 1 } }, error: 'HTTP 500' }],
    ['empty success', { status: 204, raw: '' }, { ok: true, status: 204, data: null }],
    ['success that is no JSON', { status: 200, raw: 'ok' }, { ok: true, status: 200, data: null }],
    ['JSON success', { status: 201, raw: '[1]' }, { ok: true, status: 201, data: [1] }],
  ])('%s', async (_name, reply, expected) => {
    service.control.override = reply;
    expect(await apiRequest('/z')).toEqual(expected);
  });

  it('answers status 0 "network" when no response came', async () => {
    service.control.offline = true;
    expect(await apiRequest('/z')).toEqual({ ok: false, status: 0, error: 'network' });
  });

  it('counts an unreadable body as empty', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => ({ status: 200, text: () => Promise.reject(new Error('reset')) })));
    expect(await apiRequest('/z')).toEqual({ ok: true, status: 200, data: null });
  });
});

describe('account calls', () => {
  it('registers, stores the token and signs in with it', async () => {
    expect(await apiRegister('a@x.org', 'secret1', 'Ada')).toEqual({ ok: true, user: { email: 'a@x.org', name: 'Ada' } });
    expect(getSessionToken()).toBe('t1');
    expect(await apiMe()).toEqual({ email: 'a@x.org', name: 'Ada' });
    expect(await apiLogin('a@x.org', 'wrong')).toEqual({ ok: false, error: 'Invalid login credentials' });
    expect(getSessionToken()).toBe('t1');
  });

  it.each([
    ['an empty body', { status: 200, raw: '' }],
    ['a body without a token', { status: 200, body: { user: { email: 'a@x.org', name: 'A' } } }],
    ['a token that is no text', { status: 200, body: { token: 7, user: {} } }],
  ])('treats a success with %s as a failure without text, storing no token', async (_name, reply) => {
    service.control.override = reply;
    expect(await apiLogin('a@x.org', 'p')).toEqual({ ok: false, error: undefined });
    expect(getSessionToken()).toBeNull();
  });

  it('logs out at the service, then drops the token even when the call fails', async () => {
    await apiRegister('a@x.org', 'secret1', 'Ada');
    service.control.override = { status: 500, raw: '' };
    await apiLogout();
    expect(service.calls.at(-1)).toMatchObject({ method: 'POST', path: '/api/auth/logout', headers: { Authorization: 'Bearer t1' } });
    expect(getSessionToken()).toBeNull();
    await apiLogout();
    expect(service.calls.filter((c) => c.path === '/api/auth/logout')).toHaveLength(1);
  });

  it('gives null from apiMe for a rejected token', async () => {
    setSessionToken('stale');
    expect(await apiMe()).toBeNull();
  });
});

describe('snapshot calls', () => {
  const snapshot = { version: 1, projects: [], notes: [], inboxItems: [], reviewCards: [] };

  it('uploads under data, reads it back with its stamp, deletes it', async () => {
    await apiRegister('a@x.org', 'secret1', 'Ada');
    expect(await apiGetSnapshot()).toEqual({ ok: true, status: 200, data: null, updatedAt: null });
    expect(await apiPutSnapshot(snapshot)).toBe(true);
    expect(service.calls.at(-1)?.body).toEqual({ data: snapshot });
    const copy = await apiGetSnapshot();
    expect(copy.data).toEqual(snapshot);
    expect(Number.isFinite(Date.parse(copy.updatedAt!))).toBe(true);
    expect(await apiDeleteSnapshot()).toBe(true);
    expect((await apiGetSnapshot()).data).toBeNull();
  });

  it.each([
    ['refused locally', null, { ok: false, status: 401, data: null, updatedAt: null }],
    ['error status', { status: 503, raw: '' }, { ok: false, status: 503, data: null, updatedAt: null }],
    ['success without body', { status: 200, raw: '' }, { ok: true, status: 200, data: null, updatedAt: null }],
  ])('apiGetSnapshot when %s', async (_name, reply, expected) => {
    if (reply) {
      setSessionToken('t');
      service.control.override = reply;
    }
    expect(await apiGetSnapshot()).toEqual(expected);
  });

  it('reports a refused upload and delete as false', async () => {
    expect(await apiPutSnapshot(snapshot)).toBe(false);
    expect(await apiDeleteSnapshot()).toBe(false);
  });
});
