// persistDB and hydration on a large generated collection in headless
// Chromium, against the floor measured in the same run on the same object:
// a bare JSON.stringify + localStorage.setItem, and getItem + JSON.parse.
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

// The build machines are shared; many samples and medians keep the ratios steady.
const RUNS = 10;
const LOADS = 16;
const TARGET = 1.2;

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const mid = s.length >> 1;
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
}

const out = mkdtempSync(join(tmpdir(), 'veskora-bench-store-'));
const profile = mkdtempSync(join(tmpdir(), 'veskora-bench-profile-'));
let context;
let server;
try {
  await build({
    root: ui,
    configFile: false,
    logLevel: 'warn',
    define: { 'process.env.NODE_ENV': '"production"' },
    build: {
      outDir: out,
      emptyOutDir: true,
      target: 'es2022',
      minify: true,
      lib: { entry: join(here, 'entry.ts'), formats: ['iife'], name: 'storeBench', fileName: () => 'bench.js' },
      rollupOptions: { output: { inlineDynamicImports: true } },
    },
  });
  writeFileSync(join(out, 'index.html'), '<!doctype html><html><head><script src="/bench.js"></script></head><body></body></html>');
  server = await serveDir(out);
  context = await chromium.launchPersistentContext(profile, { executablePath: '/usr/bin/chromium', args: ARGS, headless: true });
  const page = await context.newPage();
  const call = (fn, arg) => page.evaluate(([f, a]) => window.storeBench[f](a), [fn, arg]);
  const load = async () => {
    await page.goto(server.url + '/', { waitUntil: 'load' });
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
  const fmt = (ms) => `${ms.toFixed(1)} ms`;
  const mchars = (n) => `${(n / 1e6).toFixed(1)}M chars`;
  const lines = [
    `Full collection: ${full.notes} notes, ${full.cards} cards, ${full.inbox} inbox items = ${mchars(full.chars)} of JSON.`,
    `  Over the quota: setItem throws ${fullSaves.floorError ?? 'nothing'}; persistDB ${fullSaves.storeFailed ? 'raises the save-failed event' : 'reports nothing'}, the stored value stays as it was (${storedBefore === storedAfter ? 'unchanged' : 'CHANGED'}), the change lives in memory only.`,
    `  Failing save: persistDB ${fmt(fullSaves.store)} vs floor ${fmt(fullSaves.floor)} (× ${(fullSaves.store / fullSaves.floor).toFixed(2)}).`,
    `Largest fraction that fits: ${scale} (${fit.notes} notes, ${fit.cards} cards, ${fit.inbox} inbox items = ${mchars(fit.chars)}), medians of ${RUNS} saves and ${LOADS} loads each:`,
    `  persistDB ${fmt(saves.store)} vs floor ${fmt(saves.floor)}: × ${persistRatio.toFixed(2)} (target ≤ ${TARGET})`,
    `  hydration ${fmt(loads.store)} vs floor ${fmt(loads.floor)}: × ${hydrateRatio.toFixed(2)} (target ≤ ${TARGET})`,
  ];
  console.log(lines.join('\n'));

  const machine = `${hostname()}, ${cpus().length} × ${cpus()[0]?.model ?? 'cpu'}, load average ${loadavg()[0].toFixed(1)}`;
  appendFileSync(
    join(root, 'bench', 'RESULTS.md'),
    `\n## store (persistDB, hydration) — ${new Date().toISOString().slice(0, 10)}, ${machine}\n\n` +
      lines.map((l) => (l.startsWith('  ') ? `  - ${l.trim()}` : `- ${l}`)).join('\n') +
      '\n',
  );
  process.exitCode = persistRatio <= TARGET && hydrateRatio <= TARGET ? 0 : 1;
} finally {
  await context?.close();
  await server?.close();
  rmSync(out, { recursive: true, force: true });
  rmSync(profile, { recursive: true, force: true });
}
