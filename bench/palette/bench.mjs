// Search palette on 10,000 notes / 50,000 cards in headless Chromium: per
// query, the time from the debounce firing to the results painted, against a
// bare substring scan of the same fields measured in the same run.
import { appendFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { cpus, hostname, loadavg, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { CHROMIUM_ARGS as ARGS, CHROMIUM_PATH } from '../../ui/e2e/chromium.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const ui = join(root, 'ui');
const requireUi = createRequire(join(ui, 'package.json'));
const { build } = await import(requireUi.resolve('vite'));
const { chromium } = requireUi('playwright-core');
const { serveDir } = await import(join(ui, 'e2e', 'static-server.mjs'));

const RUNS = 7;
const TARGET_MS = 30;
// From one hit to every card: selective, mid-sized, CJK through the card
// descriptor, 12,000 hits, mixed case, no hit, and a single letter.
const QUERIES = ['point 4242', 'note 999', 'point 12', '子项目 7-2', 'spaced repetition', 'Retrieval PRACTICE', 'no such thing', 'point', 'e'];

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const fmt = (ms) => `${ms.toFixed(1)} ms`;

const out = mkdtempSync(join(tmpdir(), 'veskora-bench-palette-'));
const profile = mkdtempSync(join(tmpdir(), 'veskora-bench-palette-profile-'));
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
      lib: { entry: join(here, 'entry.tsx'), formats: ['iife'], name: 'paletteBench', fileName: () => 'bench.js', cssFileName: 'bench' },
      rollupOptions: { output: { inlineDynamicImports: true } },
    },
  });
  writeFileSync(
    join(out, 'index.html'),
    '<!doctype html><html lang="en"><head><link rel="stylesheet" href="/bench.css"><script src="/bench.js"></script></head><body></body></html>',
  );
  server = await serveDir(out);
  context = await chromium.launchPersistentContext(profile, { executablePath: CHROMIUM_PATH, args: ARGS, headless: true, viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const call = (fn, arg) => page.evaluate(([f, a]) => window.paletteBench[f](a), [fn, arg]);
  await page.goto(server.url + '/', { waitUntil: 'load' });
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
  if (errors.length) throw new Error('page errors: ' + errors.join('; '));

  const lines = [
    `Collection: ${size.notes} notes, ${size.cards} cards. Per query, median of ${RUNS}: main-thread work from the debounce firing to the results painted (search + render + layout + paint; target ≤ ${TARGET_MS} ms), of which the search, the wall time to that frame, result count and rows in the DOM, vs a bare lower-case substring scan of the same fields:`,
    ...rows.map(
      (r) =>
        `  "${r.q}": ${fmt(r.work)} (search ${fmt(r.search)}; frame at ${fmt(r.frame)}) for ${r.results} results, ${r.dom} rows in the DOM; floor ${fmt(r.floor)}: × ${(r.work / Math.max(r.floor, 0.1)).toFixed(2)}`,
    ),
  ];
  console.log(lines.join('\n'));
  const machine = `${hostname()}, ${cpus().length} × ${cpus()[0]?.model ?? 'cpu'}, load average ${loadavg()[0].toFixed(1)}`;
  appendFileSync(
    join(root, 'bench', 'RESULTS.md'),
    `\n## palette (search palette) — ${new Date().toISOString().slice(0, 10)}, ${machine}\n\n` +
      lines.map((l) => (l.startsWith('  ') ? `  - ${l.trim()}` : `- ${l}`)).join('\n') +
      '\n',
  );
  process.exitCode = Math.max(...rows.map((r) => r.work)) <= TARGET_MS ? 0 : 1;
} finally {
  await context?.close();
  await server?.close();
  rmSync(out, { recursive: true, force: true });
  rmSync(profile, { recursive: true, force: true });
}
