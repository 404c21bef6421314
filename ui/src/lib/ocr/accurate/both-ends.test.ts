import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readFromBothEnds } from './both-ends';

// A reader that takes `hereMs` per item; the other side reads from the end,
// `perItemMs` each, keeps off the items this side took, and reports through
// the side it is given as a worker's messages would.
const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

interface Other {
  startMs: number;
  perItemMs: number;
  /** fails halfway through its item with this index (0 = the first it starts) */
  failOn?: number;
}

async function readAll(count: number, hereMs: number, other: Other | null, weights?: number[]) {
  const here: number[] = [];
  const there: number[] = [];
  const recorded: [number, string][] = [];
  let stopped = false;
  let started = false;
  await readFromBothEnds(
    count,
    async (item) => {
      here.push(item);
      await wait(hereMs * (weights?.[item] ?? 1));
      return `here ${item}`;
    },
    (side) => {
      started = true;
      let taken = -1;
      if (other)
        void (async () => {
          await wait(other.startMs);
          for (let item = count - 1, n = 0; item > taken && !stopped; item--, n++) {
            side.started(item);
            if (n === other.failOn) {
              await wait(other.perItemMs / 2);
              return side.failed();
            }
            await wait(other.perItemMs);
            if (stopped) return;
            there.push(item);
            side.found(item, `there ${item}`);
          }
        })();
      return {
        take: (item) => (taken = Math.max(taken, item)),
        stop: () => (stopped = true),
      };
    },
    (item, value) => recorded.push([item, value]),
    weights && ((item) => weights[item]),
  );
  return { here, there, recorded, stopped, started };
}

// on a clock of our own, so that the two paces are exact
async function run(count: number, hereMs: number, other: Other | null, weights?: number[]) {
  const running = readAll(count, hereMs, other, weights);
  await vi.runAllTimersAsync();
  const result = await running;
  const items = result.recorded.map(([i]) => i).sort((a, b) => a - b);
  return { ...result, items };
}

describe('reading from both ends', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    ['no other side', 4, null],
    ['an other side that starts too late to help', 4, { startMs: 500, perItemMs: 10 }],
    ['an other side as fast as this one', 8, { startMs: 0, perItemMs: 20 }],
    ['an other side three times slower', 7, { startMs: 0, perItemMs: 60 }],
    ['an other side that fails on its second item', 6, { startMs: 0, perItemMs: 20, failOn: 1 }],
    ['an other side that fails on its first item', 5, { startMs: 0, perItemMs: 4, failOn: 0 }],
  ])('%s: every item is read once, by one side, and recorded once', async (_n, count, other) => {
    const { items, here, there, stopped } = await run(count, 20, other);
    expect(items).toEqual(Array.from({ length: count }, (_, i) => i));
    expect([...here, ...there].sort((a, b) => a - b)).toEqual(items);
    expect(stopped).toBe(true);
  });

  it('shares the items when both sides read at one pace', async () => {
    const { here, there, recorded } = await run(8, 20, { startMs: 0, perItemMs: 20 });
    expect(here).toEqual([0, 1, 2, 3]);
    expect(there).toEqual([7, 6, 5, 4]);
    expect(recorded.filter(([, v]) => v.startsWith('there')).length).toBe(4);
  });

  it.each([
    // the other side is on item 1 when this side gets there, and done with it sooner than this side would be
    ['waits for the item the other side is on', 2, 10, { startMs: 0, perItemMs: 15 }, [0], [1]],
    // the other side would take ten times as long: this side waits as long as it takes itself, then reads it
    ['reads the item a stalled other side is on', 2, 10, { startMs: 0, perItemMs: 100 }, [0, 1], []],
    // this side took both before the other side started: it starts on none
    ['keeps the other side off the items taken here', 2, 30, { startMs: 40, perItemMs: 10 }, [0, 1], []],
    // the other side drops the item it was on: read here after all
    ['reads here what the other side dropped', 3, 10, { startMs: 0, perItemMs: 50, failOn: 0 }, [0, 1, 2], []],
    // item 1 weighs five times item 0: the other side's 40 ms on it are less than this side's 50
    ['gives the other side time by the weight of its item', 2, 10, { startMs: 0, perItemMs: 40 }, [0], [1], [1, 5]],
  ])('%s', async (_n, count, hereMs, other, here, there, weights?: number[]) => {
    const result = await run(count, hereMs, other, weights);
    expect(result.here).toEqual(here);
    expect(result.there).toEqual(there);
    expect(result.items).toEqual(Array.from({ length: count }, (_, i) => i));
  });

  it('does not start the other side for a single item', async () => {
    const { started, here } = await run(1, 5, { startMs: 0, perItemMs: 1 });
    expect(started).toBe(false);
    expect(here).toEqual([0]);
  });
});
