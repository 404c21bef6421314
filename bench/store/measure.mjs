// The store's figures on one page, whichever drives it (headless Chromium or
// the desktop app): a rating's save against the old whole-collection write
// (stringify + localStorage.setItem at the largest size local storage holds),
// and a load against JSON.parse of the collection's text, in the same run.
import { fmt, median } from '../lib/chromium-bench.mjs';

const RATINGS = 20;
const FLUSH_DELAY_MS = 100; // db.ts: a change waits this long before its flush
export const GOAL = { mainMs: 5, committedMs: 200, load: 1.5 };

/**
 * `fresh()` gives a new document (or a new instance of the store in it);
 * `call(fn, arg)` calls the entry's export in the current one;
 * `clearLocal()` empties local storage.
 */
export async function measureStore({ fresh, call, clearLocal, loads }) {
  // --- the full collection, stored whole once, then rated card by card ---
  await fresh();
  await call('clearDatabase');
  const full = await call('generate', 1);
  const seeded = await call('seed');
  if (!seeded.ok) throw new Error('the collection could not be stored');
  const ratings = [];
  for (let i = 0; i < RATINGS; i++) ratings.push(await call('rate'));
  if (!ratings.every((r) => r.ok)) throw new Error('a rating was not committed');

  // --- fresh documents: load, then the first rating after it; JSON.parse between ---
  const loadMs = [];
  const readMs = [];
  const floors = [];
  const firsts = [];
  for (let i = 0; i < loads; i++) {
    await fresh();
    const r = await call('hydrate');
    if (r.notes !== full.notes || r.health.keepingUnreadable) throw new Error(`loaded ${r.notes} notes (${JSON.stringify(r.health)})`);
    loadMs.push(r.ms);
    readMs.push(r.readMs);
    firsts.push(await call('rate'));
    await call('generate', 1);
    floors.push((await call('floorHydrate')).ms);
  }

  // --- the old whole-collection write at the largest fraction local storage holds ---
  let scale = 0;
  let fit;
  const olds = [];
  for (const s of [0.5, 0.25, 0.2, 0.15, 0.1, 0.05]) {
    await fresh();
    await clearLocal();
    fit = await call('generate', s);
    if ((await call('floorPersist')).error === null) {
      scale = s;
      break;
    }
  }
  if (!scale) throw new Error('no fraction of the collection fits in local storage');
  for (let i = 0; i < 6; i++) olds.push((await call('floorPersist')).ms);

  const main = median(ratings.map((r) => r.mainMs));
  const committed = median(ratings.map((r) => r.commitMs)) + FLUSH_DELAY_MS;
  const firstMain = median(firsts.map((r) => r.mainMs));
  const loadRatio = median(loadMs) / median(floors);
  const old = median(olds);
  const mchars = (n) => `${(n / 1e6).toFixed(1)}M chars`;
  const lines = [
    `Collection: ${full.notes} notes, ${full.cards} cards, ${full.inbox} inbox items = ${mchars(full.chars)} of JSON; stored whole once in ${fmt(seeded.ms)}.`,
    `One rating (median of ${RATINGS}): main-thread storage work ${fmt(main)} (goal ≤ ${GOAL.mainMs} ms); committed ${fmt(committed)} after the change, the ${FLUSH_DELAY_MS} ms flush delay included (goal ≤ ${GOAL.committedMs} ms).`,
    `First rating after a load (median of ${loads}): main-thread storage work ${fmt(firstMain)} (goal ≤ ${GOAL.mainMs} ms).`,
    `Load of the whole collection (median of ${loads}): ${fmt(median(loadMs))} vs JSON.parse of its text ${fmt(median(floors))}: × ${loadRatio.toFixed(2)} (goal ≤ ${GOAL.load}); of the load, reading the entries (chunks parsed as they arrive) took ${fmt(median(readMs))}.`,
    `Old whole-collection write at the largest size local storage holds (${scale}: ${mchars(fit.chars)}): ${fmt(old)} per save; a rating's main-thread work on the full collection is × ${(main / old).toFixed(3)} of it.`,
    `Cloud upload per change (unchanged, the whole snapshot): ${mchars(seeded.uploadChars)}.`,
  ];
  const ok = main <= GOAL.mainMs && firstMain <= GOAL.mainMs && committed <= GOAL.committedMs && loadRatio <= GOAL.load;
  return { lines, ok };
}
