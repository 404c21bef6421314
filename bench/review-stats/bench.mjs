// Review statistics on 50,000 cards and 500,000 log entries in headless
// Chromium. Baseline, in the same page and run: a bare pass over the same
// arrays (every entry's time and rating, every card's due time).
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { fmt, median, recordResults, withBenchPage } from '../lib/chromium-bench.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const REPEAT = Number(process.env.BENCH_REPEAT || 5);
const SIZE = { cards: 50_000, entries: 500_000 };
const GOAL_MS = 200;

await withBenchPage({ entry: join(here, 'entry.tsx'), global: 'VeskoraStatsBench' }, async ({ call }) => {
  await call('setup', SIZE);
  const turns = [];
  for (let i = 0; i < REPEAT; i++) turns.push(await call('statsTurn'));
  const bare = median(turns.map((t) => t.bare));
  const compute = median(turns.map((t) => t.compute));
  const draw = median(turns.map((t) => t.draw));
  const rating = [];
  for (let i = 0; i < REPEAT; i++) rating.push(await call('ratingTurn', 200));
  const alone = median(rating.map((r) => r.alone));
  const withLog = median(rating.map((r) => r.withLog));
  const saves = [];
  for (let i = 0; i < 3; i++) saves.push(await call('saveTurn'));
  const saveWith = median(saves.map((s) => s.withLog));
  const saveWithout = median(saves.map((s) => s.withoutLog));
  // drawing computes the statistics itself: it is the whole main-thread cost
  const total = draw;
  recordResults('review statistics', [
    `${SIZE.cards.toLocaleString('en')} cards, ${SIZE.entries.toLocaleString('en')} log entries, medians of ${REPEAT} turns`,
    `  bare pass over the arrays (baseline): ${fmt(bare)}`,
    `  statistics computed: ${fmt(compute)} (${(compute / bare).toFixed(1)} × baseline)`,
    `  view drawn (computation included): ${fmt(draw)} (${(draw / bare).toFixed(1)} × baseline)`,
    `  whole view (computed and drawn): ${fmt(total)} — goal ≤ ${GOAL_MS} ms of main-thread work: ${total <= GOAL_MS ? 'met' : 'NOT met'}`,
    `rating: ${(alone * 1000).toFixed(1)} µs alone, ${(withLog * 1000).toFixed(1)} µs with its log entry (+${((withLog - alone) * 1000).toFixed(1)} µs; goal ≤ 1 ms: ${withLog - alone <= 1 ? 'met' : 'NOT met'})`,
    `save diff after one rating: ${fmt(saveWith)} with the log, ${fmt(saveWithout)} without (${(saveWith / saveWithout).toFixed(1)} ×)`,
  ]);
});
