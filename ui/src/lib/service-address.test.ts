import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type * as Module from './service-address';

vi.mock('./config', () => ({
  API_BASE_URL: 'http://build.test',
  FETCH_PROXY_URL: 'http://proxy.build.test',
  ANALYTICS_URL: 'http://events.build.test',
}));

let m: typeof Module;

beforeEach(async () => {
  vi.resetModules();
  localStorage.clear();
  m = await import('./service-address');
});
afterEach(() => {
  delete window.__VESKORA_SERVICE__;
  delete window.__VESKORA_HOST__;
});

const inDesktopApp = () => {
  window.__VESKORA_HOST__ = {} as NonNullable<Window['__VESKORA_HOST__']>;
};
const all = () => [m.syncServerUrl(), m.fetchProxyUrl(), m.analyticsUrl()];

describe('which server the page talks to', () => {
  it('uses the build addresses when nothing else is known', () => {
    expect(all()).toEqual(['http://build.test', 'http://proxy.build.test', 'http://events.build.test']);
  });

  it('a page served by veskora-server talks to it: its public address, else the page origin', () => {
    window.__VESKORA_SERVICE__ = { serviceUrl: 'https://sync.example.org/' };
    expect(all()).toEqual(Array(3).fill('https://sync.example.org'));
    window.__VESKORA_SERVICE__ = { serviceUrl: null };
    expect(all()).toEqual(Array(3).fill(window.location.origin));
  });

  it('the chosen sync server counts only inside the desktop app, and only when it is an address', () => {
    localStorage.setItem(m.SYNC_SERVER_KEY, 'http://mine.test:9000');
    expect(m.syncServerUrl()).toBe('http://build.test');
    inDesktopApp();
    expect(all()).toEqual(Array(3).fill('http://mine.test:9000'));
    localStorage.setItem(m.SYNC_SERVER_KEY, 'javascript:alert(1)');
    expect(m.syncServerUrl()).toBe('http://build.test');
    expect(m.setChosenSyncServer(null)).toBe(true);
    expect(localStorage.getItem(m.SYNC_SERVER_KEY)).toBeNull();
  });

  it.each([
    [' https://a.example/base/ ', 'https://a.example/base'],
    ['http://127.0.0.1:8787', 'http://127.0.0.1:8787'],
    ['HTTP://A.Example', 'http://a.example'],
    ['a.example', null],
    ['ftp://a.example', null],
    ['https://user:pw@a.example', null],
    ['https://a.example/?x=1', null],
    ['', null],
  ])('parseServerUrl(%j) is %j', (text, expected) => {
    expect(m.parseServerUrl(text)).toBe(expected);
  });
});
