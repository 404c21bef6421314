// Review screen on 10,000 notes / 50,000 cards in headless Chromium: time to
// interactive of /review and the rating cycle, each against a floor measured
// in the same run. (The search palette has its own benchmark in bench/palette.)
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { fmt, median, recordResults, withBenchPage } from '../lib/chromium-bench.mjs';

const MOUNTS = 5;
const RATINGS = 5;
const RATING_TARGET_MS = 50;

const entry = join(dirname(fileURLToPath(import.meta.url)), 'entry.tsx');
await withBenchPage({ entry, global: 'uiBench', html: 'data-theme="light"' }, async ({ page, call }) => {
  await page.evaluate(() => localStorage.clear());
  const size = await call('generate', Number(process.env.BENCH_SCALE ?? 1));
  await call('adopt');

  const mounts = [];
  const floors = [];
  let queue = '';
  for (let i = 0; i < MOUNTS; i++) {
    const m = await call('mountReview');
    mounts.push(m.ms);
    queue = m.queue;
    floors.push((await call('mountFloor')).ms);
  }
  const tti = { store: median(mounts), floor: median(floors) };

  const persistFloor = median([await call('floorPersist'), await call('floorPersist')]);
  await call('mountReview');
  const cycles = [];
  for (let i = 0; i < RATINGS; i++) cycles.push(await call('rateOnce'));
  if (process.env.BENCH_DEBUG) console.log({ tti, cycles });
  if (!cycles.every((c) => c.saved)) throw new Error('a rating did not save the collection');
  // The parts of the median cycle, so that they add up.
  const cycle = [...cycles].sort((a, b) => a.work - b.work)[RATINGS >> 1];
  const screenWork = Math.max(0, cycle.screen);

  recordResults('ui (review screen)', [
    `Collection: ${size.notes} notes, ${size.cards} cards (queue ${queue}), ${(size.chars / 1e6).toFixed(1)}M chars of JSON; held in memory (over the local-storage quota).`,
    `/review mount to interactive (frame + review screen): ${fmt(tti.store)} vs a bare one-card render ${fmt(tti.floor)}: × ${(tti.store / tti.floor).toFixed(1)} (median of ${MOUNTS})`,
    `Rating cycle work beyond the 200 ms wait (median of ${RATINGS}; first rating ${fmt(cycles[0].work)}): ${fmt(cycle.work)} = persistDB ${fmt(cycle.persistCounted)} + screen work ${fmt(screenWork)} (target ≤ ${RATING_TARGET_MS} ms).`,
    `  persistDB (whole-collection save) in that cycle: ${fmt(cycle.persist)}, of which ${fmt(cycle.persist - cycle.persistCounted)} ran during the wait; bare stringify+setItem floor ${fmt(persistFloor)}: × ${(cycle.persist / persistFloor).toFixed(2)}`,
  ]);
  process.exitCode = screenWork <= RATING_TARGET_MS ? 0 : 1;
});
