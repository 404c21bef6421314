import { afterEach, describe, expect, it, vi } from 'vitest';

// Local storage with a quota on the characters of its keys and values, as
// browsers count it, and a count of the writes it was asked for.
class QuotaStorage {
  items = new Map<string, string>();
  attempts = 0;
  blocked = false;
  constructor(private readonly quota: number) {}
  get length() {
    return this.items.size;
  }
  key(i: number) {
    return [...this.items.keys()][i] ?? null;
  }
  getItem(k: string) {
    return this.items.get(k) ?? null;
  }
  setItem(k: string, v: string) {
    this.attempts++;
    if (this.blocked) throw new DOMException('blocked', 'SecurityError');
    const old = this.items.get(k);
    const used = [...this.items].reduce((n, [key, value]) => n + key.length + value.length, 0);
    if (used - (old === undefined ? 0 : k.length + old.length) + k.length + v.length > this.quota) {
      throw new DOMException('full', 'QuotaExceededError');
    }
    this.items.set(k, v);
  }
  removeItem(k: string) {
    this.items.delete(k);
  }
  clear() {
    this.items.clear();
  }
}

type StorageModule = typeof import('./storage');

interface Setup {
  storage: QuotaStorage;
  S: StorageModule;
}

/** A fresh module over a fresh storage: what a page load gives. */
async function load(storage: QuotaStorage): Promise<StorageModule> {
  Object.defineProperty(window, 'localStorage', { value: storage, configurable: true });
  vi.resetModules();
  return import('./storage');
}

afterEach(() => {
  delete (window as { localStorage?: unknown }).localStorage;
});

const text = (c: string, n: number) => c.repeat(n);

describe('writes over the quota', () => {
  it('after a refusal, a value at least as long under that key fails without a write; a shorter one is tried', async () => {
    const storage = new QuotaStorage(100);
    const S = await load(storage);
    expect(S.writeLocal('k', text('a', 20))).toBe(true);
    expect(S.writeLocal('k', text('b', 120))).toBe(false);
    expect(storage.attempts).toBe(2);
    expect(S.writeLocal('k', text('c', 120))).toBe(false);
    expect(S.writeLocal('k', text('c', 500))).toBe(false);
    expect(storage.attempts).toBe(2);
    expect(S.readLocal('k')).toBe(text('a', 20));
    // Shorter: tried, and refused again it lowers the bound.
    expect(S.writeLocal('k', text('d', 110))).toBe(false);
    expect(S.writeLocal('k', text('d', 110))).toBe(false);
    expect(storage.attempts).toBe(3);
    expect(S.writeLocal('k', text('e', 50))).toBe(true);
    expect(S.readLocal('k')).toBe(text('e', 50));
    // Other keys are written as usual.
    expect(S.writeLocal('x', text('x', 120))).toBe(false);
    expect(storage.attempts).toBe(5);
  });

  // "other" holds 60 characters, so 50 more under "k" do not fit.
  async function refusedBesideOther(): Promise<Setup> {
    const storage = new QuotaStorage(100);
    const S = await load(storage);
    S.writeLocal('other', text('o', 60));
    expect(S.writeLocal('k', text('k', 50))).toBe(false);
    return { storage, S };
  }

  it.each([
    ['another key removed', ({ S }: Setup) => S.removeLocal('other')],
    ['a shorter value under another key', ({ S }: Setup) => S.writeLocal('other', text('o', 10))],
    [
      'room freed by another document',
      ({ storage }: Setup) => {
        storage.items.set('other', 'o');
        window.dispatchEvent(new StorageEvent('storage', { key: 'other' }));
      },
    ],
  ])('%s: the same value is tried again, and now fits', async (_name, freeRoom) => {
    const setup = await refusedBesideOther();
    freeRoom(setup);
    const before = setup.storage.attempts;
    expect(setup.S.writeLocal('k', text('k', 50))).toBe(true);
    expect(setup.storage.attempts).toBe(before + 1);
  });

  it('a reload starts with nothing remembered', async () => {
    const { storage } = await refusedBesideOther();
    storage.items.set('other', 'o');
    const S = await load(storage);
    expect(S.writeLocal('k', text('k', 50))).toBe(true);
  });

  it.each([
    ['a longer value under another key', ({ S }: Setup) => S.writeLocal('other', text('o', 70))],
    ['a new key', ({ S }: Setup) => S.writeLocal('new', 'n')],
    ['a shorter value under the refused key itself', ({ S }: Setup) => S.writeLocal('k', text('k', 10))],
  ])('%s frees no room: the value is still not tried', async (_name, change) => {
    const setup = await refusedBesideOther();
    expect(change(setup)).toBe(true);
    const before = setup.storage.attempts;
    expect(setup.S.writeLocal('k', text('k', 50))).toBe(false);
    expect(setup.storage.attempts).toBe(before);
  });

  it('only a full quota is remembered, not storage that refuses every write', async () => {
    const storage = new QuotaStorage(100);
    const S = await load(storage);
    storage.blocked = true;
    expect(S.writeLocal('k', 'v')).toBe(false);
    storage.blocked = false;
    expect(S.writeLocal('k', 'v')).toBe(true);
    expect(storage.attempts).toBe(2);
  });
});
