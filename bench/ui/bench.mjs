// Review screen and search palette on 10,000 notes / 50,000 cards in headless
// Chromium: time to interactive of /review, the rating cycle, and palette
// latency per query, each against a floor measured in the same run.
import { appendFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { cpus, hostname, loadavg, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { CHROMIUM_ARGS as ARGS } from '../../ui/e2e/chromium.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const ui = join(root, 'ui');
const requireUi = createRequire(join(ui, 'package.json'));
const { build } = await import(requireUi.resolve('vite'));
const { chromium } = requireUi('playwright-core');
const { serveDir } = await import(join(ui, 'e2e', 'static-server.mjs'));

const MOUNTS = 5;
const RATINGS = 5;
// Typical keystrokes: selective queries, a mid-sized one, and one with no hit.
const QUERIES = ['spaced repetition', 'point 4242', 'point 12', '子项目 7-2', 'note 999', 'retrieval practice', 'no such thing'];
const RATING_TARGET_MS = 50;
const PALETTE_TARGET_MS = 30;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const fmt = (ms) => `${ms.toFixed(1)} ms`;

const out = mkdtempSync(join(tmpdir(), 'veskora-bench-ui-'));
const profile = mkdtempSync(join(tmpdir(), 'veskora-bench-ui-profile-'));
let context;
let server;
try {
  await build({
    root: ui,
    configFile: false,
    logLevel: 'warn',
    define: { 'process.env.NODE_ENV': '"production"' },
    // The entry lives outside ui/: resolve its packages from ui/ and compile JSX as ui/ does.
    resolve: { alias: Object.fromEntries(['react-dom', 'react-router', 'react'].map((p) => [p, join(ui, 'node_modules', p)])) },
    esbuild: { jsx: 'automatic' },
    build: {
      outDir: out,
      emptyOutDir: true,
      target: 'es2022',
      minify: true,
      cssCodeSplit: false,
      lib: { entry: join(here, 'entry.tsx'), formats: ['iife'], name: 'uiBench', fileName: () => 'bench.js', cssFileName: 'bench' },
      rollupOptions: { output: { inlineDynamicImports: true } },
    },
  });
  writeFileSync(
    join(out, 'index.html'),
    '<!doctype html><html data-theme="light"><head><link rel="stylesheet" href="/bench.css"><script src="/bench.js"></script></head><body></body></html>',
  );
  server = await serveDir(out);
  context = await chromium.launchPersistentContext(profile, { executablePath: '/usr/bin/chromium', args: ARGS, headless: true, viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('crash', () => console.error('page crashed'));
  page.on('close', () => console.error('page closed'));
  page.on('framenavigated', (f) => console.error('navigated', f.url()));
  const call = (fn, arg) => page.evaluate(([f, a]) => window.uiBench[f](a), [fn, arg]);
  await page.goto(server.url + '/', { waitUntil: 'load' });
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

  await call('openPalette');
  const rows = [];
  for (const q of QUERIES) {
    const runs = [];
    const floorRuns = [];
    let results = 0;
    for (let i = 0; i < 3; i++) {
      const r = await call('paletteQuery', q);
      runs.push(r.ms);
      results = r.results;
      floorRuns.push((await call('paletteFloor', q)).ms);
    }
    rows.push({ q, ms: median(runs), floor: median(floorRuns), results });
  }
  if (errors.length) throw new Error('page errors: ' + errors.join('; '));

  const worstPalette = Math.max(...rows.map((r) => r.ms));
  const lines = [
    `Collection: ${size.notes} notes, ${size.cards} cards (queue ${queue}), ${(size.chars / 1e6).toFixed(1)}M chars of JSON; held in memory (over the local-storage quota).`,
    `/review mount to interactive (frame + review screen): ${fmt(tti.store)} vs a bare one-card render ${fmt(tti.floor)}: × ${(tti.store / tti.floor).toFixed(1)} (median of ${MOUNTS})`,
    `Rating cycle work beyond the 200 ms wait (median of ${RATINGS}; first rating ${fmt(cycles[0].work)}): ${fmt(cycle.work)} = persistDB ${fmt(cycle.persistCounted)} + screen work ${fmt(screenWork)} (target ≤ ${RATING_TARGET_MS} ms).`,
    `  persistDB (whole-collection save) in that cycle: ${fmt(cycle.persist)}, of which ${fmt(cycle.persist - cycle.persistCounted)} ran during the wait; bare stringify+setItem floor ${fmt(persistFloor)}: × ${(cycle.persist / persistFloor).toFixed(2)}`,
    `Palette latency after the 200 ms debounce (search + render), median of 3, vs a bare substring scan of the same fields (target ≤ ${PALETTE_TARGET_MS} ms):`,
    ...rows.map((r) => `  "${r.q}": ${fmt(r.ms)} for ${r.results} results vs floor ${fmt(r.floor)}: × ${(r.ms / Math.max(r.floor, 0.1)).toFixed(2)}`),
  ];
  console.log(lines.join('\n'));
  const machine = `${hostname()}, ${cpus().length} × ${cpus()[0]?.model ?? 'cpu'}, load average ${loadavg()[0].toFixed(1)}`;
  appendFileSync(
    join(root, 'bench', 'RESULTS.md'),
    `\n## ui (review screen, search palette) — ${new Date().toISOString().slice(0, 10)}, ${machine}\n\n` +
      lines.map((l) => (l.startsWith('  ') ? `  - ${l.trim()}` : `- ${l}`)).join('\n') +
      '\n',
  );
  process.exitCode = screenWork <= RATING_TARGET_MS && worstPalette <= PALETTE_TARGET_MS ? 0 : 1;
} finally {
  await context?.close();
  await server?.close();
  rmSync(out, { recursive: true, force: true });
  rmSync(profile, { recursive: true, force: true });
}
