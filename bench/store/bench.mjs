// persistDB and hydration on a large generated collection in headless
// Chromium, against the floor measured in the same run on the same object:
// a bare JSON.stringify + localStorage.setItem, and getItem + JSON.parse.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { fmt, median, recordResults, withBenchPage } from '../lib/chromium-bench.mjs';

// The build machines are shared; many samples and medians keep the ratios steady.
const RUNS = 10;
const LOADS = 16;
const TARGET = 1.2;

const entry = join(dirname(fileURLToPath(import.meta.url)), 'entry.ts');
await withBenchPage({ entry, global: 'storeBench' }, async ({ page, call, url }) => {
  const load = async () => {
    await page.goto(url + '/', { waitUntil: 'load' });
    // Pages read local storage in their boot script before the app starts,
    // so the storage area is already loaded when hydration runs.
    await page.evaluate(() => localStorage.length);
  };

  // Saves alternate with their floor so drift hits both alike.
  async function measureSaves(runs) {
    const floor = [];
    const store = [];
    let floorError = null;
    let storeFailed = false;
    for (let i = 0; i < runs; i++) {
      const pair = i % 2 ? ['persist', 'floorPersist'] : ['floorPersist', 'persist'];
      for (const fn of pair) {
        const r = await call(fn);
        if (fn === 'persist') {
          store.push(r.ms);
          storeFailed ||= r.failed;
        } else {
          floor.push(r.ms);
          floorError ??= r.error;
        }
      }
    }
    return { floor: median(floor), store: median(store), floorError, storeFailed };
  }

  // --- the full collection: more than the local-storage quota holds ---
  await load();
  await page.evaluate(() => localStorage.clear());
  const full = await call('generate', 1);
  await call('adopt');
  const storedBefore = await call('storedChars');
  const fullSaves = await measureSaves(4);
  const storedAfter = await call('storedChars');

  // --- the largest fraction of it that fits ---
  let scale = 0;
  let fit;
  for (const s of [0.5, 0.25, 0.2, 0.15, 0.1, 0.05]) {
    await load();
    await page.evaluate(() => localStorage.clear());
    fit = await call('generate', s);
    if ((await call('floorPersist')).error === null) {
      scale = s;
      break;
    }
  }
  if (!scale) throw new Error('no fraction of the collection fits in local storage');
  await call('adopt');
  const saves = await measureSaves(RUNS);

  const floorLoads = [];
  const storeLoads = [];
  // One load per measurement: the first read of a value after a load costs
  // more than a second one, so each side only ever measures a first read.
  for (let i = 0; i < 2 * LOADS; i++) {
    await load();
    const fn = i % 2 ? 'hydrate' : 'floorHydrate';
    const r = await call(fn);
    if (r.notes !== fit.notes) throw new Error(`${fn} loaded ${r.notes} notes, expected ${fit.notes}`);
    (fn === 'hydrate' ? storeLoads : floorLoads).push(r.ms);
  }
  const loads = { floor: median(floorLoads), store: median(storeLoads) };

  const persistRatio = saves.store / saves.floor;
  const hydrateRatio = loads.store / loads.floor;
  const mchars = (n) => `${(n / 1e6).toFixed(1)}M chars`;
  const lines = [
    `Full collection: ${full.notes} notes, ${full.cards} cards, ${full.inbox} inbox items = ${mchars(full.chars)} of JSON.`,
    `  Over the quota: setItem throws ${fullSaves.floorError ?? 'nothing'}; persistDB ${fullSaves.storeFailed ? 'raises the save-failed event' : 'reports nothing'}, the stored value stays as it was (${storedBefore === storedAfter ? 'unchanged' : 'CHANGED'}), the change lives in memory only.`,
    `  Failing save: persistDB ${fmt(fullSaves.store)} vs floor ${fmt(fullSaves.floor)} (× ${(fullSaves.store / fullSaves.floor).toFixed(2)}).`,
    `Largest fraction that fits: ${scale} (${fit.notes} notes, ${fit.cards} cards, ${fit.inbox} inbox items = ${mchars(fit.chars)}), medians of ${RUNS} saves and ${LOADS} loads each:`,
    `  persistDB ${fmt(saves.store)} vs floor ${fmt(saves.floor)}: × ${persistRatio.toFixed(2)} (target ≤ ${TARGET})`,
    `  hydration ${fmt(loads.store)} vs floor ${fmt(loads.floor)}: × ${hydrateRatio.toFixed(2)} (target ≤ ${TARGET})`,
  ];
  recordResults('store (persistDB, hydration)', lines);
  process.exitCode = persistRatio <= TARGET && hydrateRatio <= TARGET ? 0 : 1;
});
