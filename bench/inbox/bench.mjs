// The inbox: in-page OCR (first call with the engine load, then warm) against
// the host's ocr_image on the same 1200 × 480 crop; a 1 MB article opened in
// the edit stage against the browser's own parse and render of it; and an
// inbox of 1,000 items mounted and scrolled, with the longest task seen.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { fmt, median, recordResults, withBenchPage } from '../lib/chromium-bench.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const [crop] = process.argv.slice(2);
const WARM = Number(process.env.OCR_BENCH_RUNS ?? 3);
const OPENS = 5;
const ARTICLE_BYTES = 1_000_000;

const build = process.env.VESKORA_BUILD_DIR ?? join(root, 'build');
const hostLine = execFileSync(join(build, 'bin', 'ocr_bench'), [String(WARM), crop], { encoding: 'utf8' });
const hostWarm = Number(hostLine.match(/warm_ms=(\d+)/)[1]);
const hostFirst = Number(hostLine.match(/first_ms=(\d+)/)[1]);
const image = 'data:image/png;base64,' + readFileSync(crop).toString('base64');

// The engine files exactly as the web build ships them.
const dist = join(root, 'ui', 'dist');
const files = readdirSync(join(dist, 'web-only'), { recursive: true, withFileTypes: true })
  .filter((e) => e.isFile())
  .map((e) => {
    const from = join(e.parentPath ?? e.path, e.name);
    return { path: from.slice(dist.length + 1), from };
  });
if (!files.some((f) => f.path.endsWith('chi_sim.traineddata'))) throw new Error('ui/dist has no in-page OCR engine: build the UI first');

await withBenchPage({ entry: join(here, 'entry.tsx'), global: 'inboxBench', html: 'data-theme="light"', files }, async ({ call }) => {
  const first = await call('ocr', image);
  const warm = [];
  for (let i = 0; i < WARM; i++) warm.push((await call('ocr', image)).ms);
  const warmMs = median(warm);

  const html = await call('article', ARTICLE_BYTES);
  const stage = [];
  const floor = [];
  for (let i = 0; i < OPENS; i++) {
    stage.push((await call('openStage', html)).ms);
    floor.push((await call('openFloor', html)).ms);
  }
  const list = await call('inboxList', 1000);
  const floorScroll = await call('scrollFloor', list.height);
  const longest = (xs) => (xs.length ? Math.max(...xs) : 0);

  recordResults('inbox (in-page OCR, edit stage, list)', [
    `In-page OCR, 1200×480 crop (chi_sim+eng, LSTM): first call ${fmt(first.ms)} (engine load included; host first ${hostFirst} ms), warm ${fmt(warmMs)} (median of ${WARM}) vs host ocr_image warm ${hostWarm} ms: × ${(warmMs / hostWarm).toFixed(2)} (goal ≤ 3)`,
    `1 MB article (${(html.length / 1e6).toFixed(2)} M chars) into the edit stage: ${fmt(median(stage))} vs the browser's own parse + render ${fmt(median(floor))}: × ${(median(stage) / median(floor)).toFixed(1)} (goal ≤ 3; median of ${OPENS})`,
    `Inbox of 1,000 items: mount and open the list ${fmt(list.mounted)} (${list.rows} rows rendered; long tasks ${list.mountTasks.length}, longest ${fmt(longest(list.mountTasks))})`,
    `  scrolled through in ${list.steps} steps of 900 px: long tasks ${list.longTasks.length} (longest ${fmt(longest(list.longTasks))}), slowest frame ${fmt(list.longestFrame)}; goal none over 50 ms`,
    `  floor, a plain page of the same height scrolled the same way: long tasks ${floorScroll.longTasks.length} (longest ${fmt(longest(floorScroll.longTasks))}), slowest frame ${fmt(floorScroll.longestFrame)}`,
  ]);
});
