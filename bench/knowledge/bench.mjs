// Knowledge screen on 10,000 notes in 30 projects in headless Chromium: time
// to interactive of /knowledge and switching the selected project, against a
// bare render of as many rows as the screen shows; opening a note with a
// 1 MB body, against the browser's own parse of that HTML.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { fmt, median, recordResults, withBenchPage } from '../lib/chromium-bench.mjs';

const RUNS = 21;
// The page's engine warms up over the first mounts and switches (from about 25
// to 12 ms a mount); as many of each side are done first and not counted.
const WARMUP = 5;
const GOAL_LIST = 2;
const GOAL_OPEN = 3;

const entry = join(dirname(fileURLToPath(import.meta.url)), 'entry.tsx');
await withBenchPage({ entry, global: 'knowledgeBench', html: 'data-theme="light"' }, async ({ page, call }) => {
  await page.evaluate(() => localStorage.clear());
  // The images of the big note point at an address that is not there; answer them at once.
  await page.route('https://example.test/**', (route) => route.fulfill({ status: 204 }));
  const size = await call('generate');

  const mounts = [];
  const mountFloors = [];
  let rows = 0;
  for (let i = 0; i < WARMUP; i++) {
    rows = (await call('mountKnowledge')).rows;
    await call('mountFloor', rows);
  }
  for (let i = 0; i < RUNS; i++) {
    const m = await call('mountKnowledge');
    mounts.push(m.ms);
    rows = m.rows;
    mountFloors.push((await call('mountFloor', rows)).ms);
  }

  const switches = [];
  const opens = [];
  await call('mountKnowledge');
  for (let i = 0; i < WARMUP; i++) await call('switchProject', 1 + (i % 9));
  for (let i = 0; i < RUNS; i++) switches.push((await call('switchProject', 1 + (i % 9))).ms);
  // The first showing of this much text warms the page's fonts and caches;
  // done once before either side is timed, and reported apart.
  await call('switchProject', 0);
  const firstOpen = (await call('openBig')).ms;
  for (let i = 0; i < RUNS; i++) {
    await call('switchProject', 0);
    opens.push((await call('openBig')).ms);
  }
  const switchFloors = [];
  await call('bareRows', rows);
  for (let i = 0; i < WARMUP; i++) await call('switchFloor', { p: 1 + (i % 9), rows });
  for (let i = 0; i < RUNS; i++) switchFloors.push((await call('switchFloor', { p: 1 + (i % 9), rows })).ms);
  const parses = [];
  for (let i = 0; i < RUNS; i++) parses.push((await call('parseFloor')).ms);

  const r = {
    mount: median(mounts),
    mountFloor: median(mountFloors),
    sw: median(switches),
    swFloor: median(switchFloors),
    open: median(opens),
    parse: median(parses),
  };
  if (process.env.BENCH_DEBUG) console.log({ mounts, mountFloors, switches, switchFloors, opens, parses });
  const ratio = (a, b) => a / b;
  recordResults('knowledge (knowledge screen)', [
    `Collection: ${size.notes} notes in ${size.projects} projects; the screen renders ${rows} rows of the list.`,
    `/knowledge mount to interactive (frame + screen): ${fmt(r.mount)} vs the frame with a bare render of ${rows} rows ${fmt(r.mountFloor)}: × ${ratio(r.mount, r.mountFloor).toFixed(1)} (goal ≤ ${GOAL_LIST}; median of ${RUNS} each, after ${WARMUP} of each not counted)`,
    `Switching the selected project: ${fmt(r.sw)} vs the bare rows re-rendered ${fmt(r.swFloor)}: × ${ratio(r.sw, r.swFloor).toFixed(1)} (goal ≤ ${GOAL_LIST})`,
    `Opening a note with a ${(size.bigChars / 1e6).toFixed(1)} MB HTML body: ${fmt(r.open)} vs the browser's own parse and layout of it ${fmt(r.parse)}: × ${ratio(r.open, r.parse).toFixed(1)} (goal ≤ ${GOAL_OPEN}); the very first opening in the page took ${fmt(firstOpen)}`,
  ]);
});
