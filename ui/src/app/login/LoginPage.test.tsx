import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LoginPage } from './LoginPage';

// A build with no sync service address, served by something other than veskora-server.
vi.mock('../../lib/config', () => ({ API_BASE_URL: '', FETCH_PROXY_URL: '', ANALYTICS_URL: '', DOWNLOAD_URL: 'https://example.org/download' }));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
const fetchSpy = vi.fn();

function type(name: string, value: string) {
  const input = host.querySelector<HTMLInputElement>(`input[name=${name}]`)!;
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
const click = (selector: string) => act(() => void host.querySelector<HTMLElement>(selector)!.click());

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('veskora-locale', 'en');
  vi.stubGlobal('fetch', fetchSpy);
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  act(() =>
    root.render(
      <MemoryRouter initialEntries={['/login']}>
        <LoginPage />
      </MemoryRouter>,
    ),
  );
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.unstubAllGlobals();
});

describe('login screen without a sync service', () => {
  it('warns from the start, and a valid submit explains instead of sending', async () => {
    expect(host.querySelector('.login-banner-warn')?.textContent).toMatch(/Cloud service is not configured/);
    type('email', 'ada@example.org');
    type('password', 'secret-pw');
    click('.login-agree-check');
    await act(async () => void host.querySelector('form')!.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true })));
    expect(host.querySelector('.login-banner-error')?.textContent).toMatch(/^Cloud service not configured/);
    expect(host.querySelectorAll('.login-field-error')).toHaveLength(0);
    expect(fetchSpy).not.toHaveBeenCalled();
  });
});
