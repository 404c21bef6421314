// Cards screen in headless Chromium. Manage view on 10,000 notes / 50,000
// cards: main-thread work of a filter or search change, input to rows painted,
// against a bare filter of the same array in the same run. Memory graph of
// 2,000 cards: press on the tab to the first fitted frame (against painting
// as many bare boxes) and the longest frame while panning.
import { loadavg } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { fmt, median, recordResults, withBenchPage } from '../lib/chromium-bench.mjs';

// medians of many runs: the machine the bench runs on is often shared
const RUNS = 15;
const CHANGE_TARGET_MS = 50;
const CHANGE_TARGET_RATIO = 3;
const FRAME_TARGET_MS = 50;
const GRAPH_SCALE = 0.04; // 400 notes, 2,000 cards
const CHANGES = ['search', 'search-none', 'project', 'type', 'sort-due'];
const scale = Number(process.env.BENCH_SCALE ?? 1);

const entry = join(dirname(fileURLToPath(import.meta.url)), 'entry.tsx');
await withBenchPage({ entry, global: 'cardsBench', html: 'lang="en"' }, async ({ page, call }) => {
  await page.evaluate(() => localStorage.clear());
  const size = await call('generate', scale);
  await call('adoptCollection');
  await call('mountCards', 'light');

  const rows = [];
  // BENCH_GRAPH_ONLY=1 skips the manage view while working on the graph
  for (const name of process.env.BENCH_GRAPH_ONLY ? [] : CHANGES) {
    const runs = [];
    const floors = [];
    for (let i = 0; i < RUNS; i++) {
      runs.push(await call('change', name));
      floors.push((await call('floor', name)).ms);
    }
    if (process.env.BENCH_DEBUG) console.log(name, runs.map((r) => r.parts.map((x) => x.toFixed(1)).join('/')), floors.map((x) => x.toFixed(1)));
    const work = median(runs.map((r) => r.work));
    const base = median(floors);
    rows.push({ name, work, base, ratio: work / Math.max(base, 0.1), tiles: runs[0].tiles, groups: runs[0].groups });
  }

  await call('generate', GRAPH_SCALE * scale);
  const graphSize = await call('adoptCollection');
  const boxes = await call('graphBoxes');
  const opens = [];
  const floors = [];
  let shape = null;
  for (let i = 0; i < 3; i++) {
    await call('mountCards', 'light');
    const o = await call('openGraph');
    opens.push(o.ms);
    shape = o;
    floors.push(await call('graphFloor', boxes));
  }
  const open = median(opens);
  const openFloor = median(floors);

  // a pan: the mouse drags the empty canvas in small steps
  const box = await call('paneBox');
  await call('watchFrames');
  const cx = box.x + box.width / 2;
  const cy = box.y + box.height / 2;
  await page.mouse.move(cx, cy);
  await page.mouse.down();
  for (let i = 1; i <= 60; i++) await page.mouse.move(cx + Math.sin(i / 6) * 200, cy + Math.cos(i / 9) * 120);
  await page.mouse.up();
  const pan = await call('stopFrames');

  const changesOk = rows.every((r) => r.work <= CHANGE_TARGET_MS && r.ratio <= CHANGE_TARGET_RATIO);
  recordResults('cards (cards screen and memory graph)', [
    `Manage view on ${size.notes} notes, ${size.cards} cards. Per change, median of ${RUNS}: main-thread work from the input to the rows painted (target ≤ ${CHANGE_TARGET_MS} ms and ≤ ${CHANGE_TARGET_RATIO}× a bare filter of the same array):`,
    ...rows.map((r) => `  ${r.name}: ${fmt(r.work)}, ${r.groups} groups / ${r.tiles} tiles drawn; bare filter ${fmt(r.base)}: × ${r.ratio.toFixed(2)}`),
    `Memory graph of ${graphSize.cards} cards on ${graphSize.notes} notes, ${boxes} boxes (${shape.nodes} boxes and ${shape.edges} edges in view after the fit, zoom ${/scale\(([\d.]+)\)/.exec(shape.transform)?.[1]}): press on the tab to the first fitted frame ${fmt(open)} (median of 3) vs painting ${boxes} bare boxes ${fmt(openFloor)}: × ${(open / openFloor).toFixed(1)}`,
    `  panning: ${pan.count} frames, longest ${fmt(pan.max)}, median ${fmt(pan.median)} (target: no frame over ${FRAME_TARGET_MS} ms)`,
    `Load average at the end: ${loadavg()[0].toFixed(1)}`,
  ]);
  process.exitCode = changesOk && pan.max <= FRAME_TARGET_MS ? 0 : 1;
});
