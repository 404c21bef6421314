import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readFromBothEnds } from './both-ends';

// A reader that takes `ms` per item; the other side reads from the end and
// reports through `found` as a worker's messages would.
const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function readAll(count: number, hereMs: number, other: { startMs: number; perItemMs: number; failAfter?: number } | null) {
  const here: number[] = [];
  const there: number[] = [];
  const recorded: [number, string][] = [];
  let stopped = false;
  await readFromBothEnds(
    count,
    async (item) => {
      here.push(item);
      await wait(hereMs);
      return `here ${item}`;
    },
    (found) => {
      if (!other) return () => {};
      void (async () => {
        await wait(other.startMs);
        for (let item = count - 1, n = 0; item >= 0 && !stopped; item--, n++) {
          if (other.failAfter !== undefined && n >= other.failAfter) return;
          await wait(other.perItemMs);
          if (stopped) return;
          there.push(item);
          found(item, `there ${item}`);
        }
      })();
      return () => (stopped = true);
    },
    (item, value) => recorded.push([item, value]),
  );
  return { here, there, recorded, stopped: () => stopped };
}

// on a clock of our own, so that the two paces are exact
async function run(count: number, hereMs: number, other: { startMs: number; perItemMs: number; failAfter?: number } | null) {
  const running = readAll(count, hereMs, other);
  await vi.runAllTimersAsync();
  const { here, there, recorded, stopped } = await running;
  const items = recorded.map(([i]) => i).sort((a, b) => a - b);
  return { here, there, recorded, items, stopped: stopped() };
}

describe('reading from both ends', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    ['no other side', 4, null],
    ['an other side that starts too late to help', 4, { startMs: 500, perItemMs: 10 }],
    ['an other side as fast as this one', 8, { startMs: 0, perItemMs: 20 }],
    ['an other side that fails after one item', 6, { startMs: 0, perItemMs: 20, failAfter: 1 }],
  ])('%s: every item is recorded exactly once', async (_n, count, other) => {
    const { items, stopped } = await run(count, 20, other);
    expect(items).toEqual(Array.from({ length: count }, (_, i) => i));
    if (other) expect(stopped).toBe(true);
  });

  it('shares the items when both sides read at one pace', async () => {
    const { here, recorded } = await run(8, 20, { startMs: 0, perItemMs: 20 });
    // they meet halfway, give or take the item each has under way
    expect(here.length).toBeGreaterThanOrEqual(4);
    expect(here.length).toBeLessThanOrEqual(5);
    expect(recorded.filter(([, v]) => v.startsWith('there')).length).toBe(8 - here.length);
  });

  it('reads everything here when the other side only fails', async () => {
    const { here } = await run(5, 5, { startMs: 0, perItemMs: 1, failAfter: 0 });
    expect(here).toEqual([0, 1, 2, 3, 4]);
  });

  it('does not start the other side for a single item', async () => {
    let started = false;
    const running = readFromBothEnds(
      1,
      async () => 'x',
      () => {
        started = true;
        return () => {};
      },
      () => {},
    );
    await vi.runAllTimersAsync();
    await running;
    expect(started).toBe(false);
  });
});
