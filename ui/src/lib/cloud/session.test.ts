import { afterEach, describe, expect, it, vi } from 'vitest';
import { clearAuthUser, getAuthUser, setAuthUser } from './session';

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe('AuthUser storage', () => {
  it.each([
    ['absent', null, null],
    ['valid', '{"name":"A","email":"a@x"}', { name: 'A', email: 'a@x' }],
    ['extra fields dropped', '{"name":"A","email":"a@x","token":"t"}', { name: 'A', email: 'a@x' }],
    ['number as name', '{"name":1,"email":"a@x"}', null],
    ['missing email', '{"name":"A"}', null],
    ['not JSON', '{name', null],
    ['JSON null', 'null', null],
  ])('%s reads as %j', (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem('veskora-auth', stored);
    expect(getAuthUser()).toEqual(expected);
  });

  it('lets a failed write reach the caller, unannounced', () => {
    const listener = vi.fn();
    window.addEventListener('veskora-auth-change', listener);
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => setAuthUser({ name: 'A', email: 'a@x' })).toThrow();
    expect(listener).not.toHaveBeenCalled();
    vi.restoreAllMocks();
    // Storage remembers the refusal until room may have come back, here through another document.
    window.dispatchEvent(new StorageEvent('storage', { key: 'elsewhere' }));
    setAuthUser({ name: 'A', email: 'a@x' });
    clearAuthUser();
    expect(listener).toHaveBeenCalledTimes(2);
    window.removeEventListener('veskora-auth-change', listener);
  });
});
