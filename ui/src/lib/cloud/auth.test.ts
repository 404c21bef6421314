import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type * as AuthModule from './auth';
import { fakeService } from './fake-service';

const settings = vi.hoisted(() => ({ base: 'http://api.test' }));
vi.mock('../config', () => ({
  get API_BASE_URL() {
    return settings.base;
  },
}));
const analytics = vi.hoisted(() => ({ identifyUser: vi.fn() }));
vi.mock('./analytics', () => analytics);

let auth: typeof AuthModule;
let service: ReturnType<typeof fakeService>;
let authEvents: number;
const countEvent = () => authEvents++;

beforeEach(async () => {
  vi.resetModules();
  localStorage.clear();
  localStorage.setItem('veskora-locale', 'zh');
  analytics.identifyUser.mockClear();
  service = fakeService();
  vi.stubGlobal('fetch', service.fetch);
  auth = await import('./auth');
  authEvents = 0;
  window.addEventListener('veskora-auth-change', countEvent);
});
afterEach(() => {
  window.removeEventListener('veskora-auth-change', countEvent);
  vi.unstubAllGlobals();
});

const storedUser = () => localStorage.getItem('veskora-auth');

describe('mapAuthError', () => {
  it.each([
    ['Invalid login credentials', '邮箱或密码不正确'],
    ['INVALID LOGIN CREDENTIALS', '邮箱或密码不正确'],
    ['User already registered', '该邮箱已注册，请直接登录'],
    ['Password should be at least 6 characters', '密码至少 6 位'],
    ['Email not confirmed', '邮箱尚未完成确认，请先查收邮件'],
    ['Email rate limit exceeded', '操作过于频繁，请稍后再试'],
    ['network', '网络连接失败，请检查网络后重试'],
    ['TypeError: Failed to fetch', '网络连接失败，请检查网络后重试'],
    ['Unable to validate email address: invalid format', '邮箱格式不正确'],
    // the first matching rule wins
    ['invalid login credentials (rate limit)', '邮箱或密码不正确'],
    ['not configured', '操作失败，请稍后再试'],
    ['unauthenticated', '操作失败，请稍后再试'],
    ['HTTP 502', '操作失败，请稍后再试'],
    ['email address', '操作失败，请稍后再试'],
  ])('%j → %j', (text, message) => {
    expect(auth.mapAuthError(text)).toBe(message);
  });

  it('speaks the current language', () => {
    localStorage.setItem('veskora-locale', 'en');
    expect(auth.mapAuthError('invalid login credentials')).toBe('Incorrect email or password');
  });
});

describe('sign-in and sign-up', () => {
  it('signs up, stores the user, announces it and identifies the account', async () => {
    expect(await auth.signUpCloud('a@x.org', 'secret1', 'Ada')).toEqual({ ok: true });
    expect(JSON.parse(storedUser()!)).toEqual({ name: 'Ada', email: 'a@x.org' });
    expect(localStorage.getItem('veskora-auth-token')).toBe('t1');
    expect(authEvents).toBe(1);
    expect(analytics.identifyUser).toHaveBeenCalledWith('a@x.org');
  });

  it.each([
    ['wrong password', () => service.users.set('a@x.org', { password: 'right', name: 'A' }), '邮箱或密码不正确'],
    ['HTML error page', () => (service.control.override = { status: 502, raw: '<h1>bad</h1>' }), '操作失败，请稍后再试'],
    ['empty success', () => (service.control.override = { status: 200, raw: '' }), '操作失败，请稍后再试'],
    ['no network', () => (service.control.offline = true), '网络连接失败，请检查网络后重试'],
  ])('reports %s as a message and stores nothing', async (_name, arrange, message) => {
    arrange();
    expect(await auth.signInCloud('a@x.org', 'wrong')).toEqual({ ok: false, error: message });
    expect(storedUser()).toBeNull();
    expect(analytics.identifyUser).not.toHaveBeenCalled();
  });

  it('refuses a second registration of the same address', async () => {
    await auth.signUpCloud('a@x.org', 'secret1', 'Ada');
    expect(await auth.signUpCloud('a@x.org', 'secret1', 'Ada')).toEqual({ ok: false, error: '该邮箱已注册，请直接登录' });
  });

  it('signs out: token and user go, collection and sync stamps stay', async () => {
    await auth.signUpCloud('a@x.org', 'secret1', 'Ada');
    localStorage.setItem('veskora-db-v1', '{"version":1}');
    localStorage.setItem('veskora-last-push-at', '5');
    await auth.signOutCloud();
    expect(service.tokens.size).toBe(0);
    expect(localStorage.getItem('veskora-auth-token')).toBeNull();
    expect(storedUser()).toBeNull();
    expect(authEvents).toBe(2);
    expect(localStorage.getItem('veskora-db-v1')).toBe('{"version":1}');
    expect(localStorage.getItem('veskora-last-push-at')).toBe('5');
  });
});

describe('initAuthSync', () => {
  async function settle() {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  }
  async function signedUp(name = 'Ada') {
    await auth.signUpCloud('a@x.org', 'secret1', name);
    analytics.identifyUser.mockClear();
    authEvents = 0;
  }

  it('without a token asks nothing and keeps a profile-only user', async () => {
    localStorage.setItem('veskora-auth', '{"name":"Local","email":""}');
    auth.initAuthSync();
    await settle();
    expect(service.fetch).not.toHaveBeenCalled();
    expect(storedUser()).toBe('{"name":"Local","email":""}');
  });

  it.each([
    ['a rejected token', () => service.tokens.clear()],
    ['no network', () => (service.control.offline = true)],
    ['a server error', () => (service.control.override = { status: 500, raw: '' })],
  ])('ends the local session on %s', async (_name, arrange) => {
    await signedUp();
    arrange();
    auth.initAuthSync();
    await settle();
    expect(localStorage.getItem('veskora-auth-token')).toBeNull();
    expect(storedUser()).toBeNull();
    expect(authEvents).toBe(1);
  });

  it('keeps a local name for the same address and identifies it', async () => {
    await signedUp();
    localStorage.setItem('veskora-auth', JSON.stringify({ name: 'Nickname', email: 'a@x.org' }));
    auth.initAuthSync();
    await settle();
    expect(JSON.parse(storedUser()!).name).toBe('Nickname');
    expect(authEvents).toBe(0);
    expect(analytics.identifyUser).toHaveBeenCalledWith('a@x.org');
  });

  it.each([
    ['another address', JSON.stringify({ name: 'Other', email: 'b@x.org' })],
    ['an unreadable user', JSON.stringify({ name: 7, email: 'a@x.org' })],
    ['no user', null],
  ])('restores the service user over %s', async (_name, local) => {
    await signedUp();
    if (local === null) localStorage.removeItem('veskora-auth');
    else localStorage.setItem('veskora-auth', local);
    auth.initAuthSync();
    await settle();
    expect(JSON.parse(storedUser()!)).toEqual({ email: 'a@x.org', name: 'Ada' });
  });

  it('runs once per document', async () => {
    await signedUp();
    auth.initAuthSync();
    auth.initAuthSync();
    await settle();
    expect(service.calls.filter((c) => c.path === '/api/auth/me')).toHaveLength(1);
  });
});
