// Search palette on 10,000 notes / 50,000 cards in headless Chromium: per
// query, the time from the debounce firing to the results painted, against a
// bare substring scan of the same fields measured in the same run.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { fmt, median, recordResults, withBenchPage } from '../lib/chromium-bench.mjs';

const RUNS = 7;
const TARGET_MS = 30;
// From one hit to every card: selective, mid-sized, CJK through the card
// descriptor, 12,000 hits, mixed case, no hit, and a single letter.
const QUERIES = ['point 4242', 'note 999', 'point 12', '子项目 7-2', 'spaced repetition', 'Retrieval PRACTICE', 'no such thing', 'point', 'e'];

const entry = join(dirname(fileURLToPath(import.meta.url)), 'entry.tsx');
await withBenchPage({ entry, global: 'paletteBench', html: 'lang="en"' }, async ({ page, call }) => {
  await page.evaluate(() => localStorage.clear());
  const size = await call('generate', Number(process.env.BENCH_SCALE ?? 1));
  await call('adoptCollection');
  await call('mountFrame', 'light');

  const rows = [];
  for (const q of QUERIES) {
    const runs = [];
    const floors = [];
    for (let i = 0; i < RUNS; i++) {
      runs.push(await call('paletteQuery', q));
      floors.push((await call('paletteFloor', q)).ms);
    }
    const last = runs[runs.length - 1];
    rows.push({ q, work: median(runs.map((r) => r.work)), frame: median(runs.map((r) => r.frame)), floor: median(floors), search: median(runs.map((r) => r.search)), results: last.results, dom: last.rows });
  }

  recordResults('palette (search palette)', [
    `Collection: ${size.notes} notes, ${size.cards} cards. Per query, median of ${RUNS}: main-thread work from the debounce firing to the results painted (search + render + layout + paint; target ≤ ${TARGET_MS} ms), of which the search, the wall time to that frame, result count and rows in the DOM, vs a bare lower-case substring scan of the same fields:`,
    ...rows.map(
      (r) =>
        `  "${r.q}": ${fmt(r.work)} (search ${fmt(r.search)}; frame at ${fmt(r.frame)}) for ${r.results} results, ${r.dom} rows in the DOM; floor ${fmt(r.floor)}: × ${(r.work / Math.max(r.floor, 0.1)).toFixed(2)}`,
    ),
  ]);
  process.exitCode = Math.max(...rows.map((r) => r.work)) <= TARGET_MS ? 0 : 1;
});
