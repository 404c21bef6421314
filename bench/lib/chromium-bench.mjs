// Shared set-up of the browser benchmarks: bundle a bench entry (the real UI
// code plus the bench's own timing code) with the UI's toolchain, serve it,
// and drive it in headless Chromium; and the common reporting.
import { appendFileSync, copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { cpus, hostname, loadavg, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { CHROMIUM_ARGS, CHROMIUM_PATH } from '../../ui/e2e/chromium.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const ui = join(root, 'ui');
const requireUi = createRequire(join(ui, 'package.json'));

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
export const fmt = (ms) => `${ms.toFixed(1)} ms`;

/**
 * Runs `body({ page, call })` on a page that loaded the bundle of `entry`;
 * `call(fn, arg)` calls the entry's export `fn` in the page. `global` names
 * the bundle's global; `html` is the attribute text of the page's root element;
 * `files` ({ path, from }) are copied beside the bundle and served with it.
 */
export async function withBenchPage({ entry, global, html = '', viewport = { width: 1280, height: 800 }, files = [] }, body) {
  const { chromium } = requireUi('playwright-core');
  const { serveDir } = await import(join(ui, 'e2e', 'static-server.mjs'));
  const out = mkdtempSync(join(tmpdir(), `veskora-bench-${global}-`));
  const profile = mkdtempSync(join(tmpdir(), `veskora-bench-${global}-profile-`));
  let context;
  let server;
  try {
    await bundleEntry({ entry, global, out });
    for (const f of files) {
      mkdirSync(dirname(join(out, f.path)), { recursive: true });
      copyFileSync(f.from, join(out, f.path));
    }
    writeFileSync(
      join(out, 'index.html'),
      `<!doctype html><html ${html}><head><link rel="stylesheet" href="/bench.css"><script src="/bench.js"></script></head><body></body></html>`,
    );
    server = await serveDir(out);
    context = await chromium.launchPersistentContext(profile, { executablePath: CHROMIUM_PATH, args: CHROMIUM_ARGS, headless: true, viewport });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    const call = (fn, arg) => page.evaluate(([g, f, a]) => window[g][f](a), [global, fn, arg]);
    await page.goto(server.url + '/', { waitUntil: 'load' });
    const result = await body({ page, call, url: server.url });
    if (errors.length) throw new Error('page errors: ' + errors.join('; '));
    return result;
  } finally {
    await context?.close();
    await server?.close();
    rmSync(out, { recursive: true, force: true });
    rmSync(profile, { recursive: true, force: true });
  }
}

/** Bundles `entry` (the real UI code plus a bench's own) as `out`/bench.js, which sets window[`global`]. */
export async function bundleEntry({ entry, global, out }) {
  const { build } = await import(requireUi.resolve('vite'));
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
      lib: { entry, formats: ['iife'], name: global, fileName: () => 'bench.js', cssFileName: 'bench' },
      rollupOptions: { output: { inlineDynamicImports: true } },
    },
  });
}

/** Prints the result lines and appends them to RESULTS.md under `title`; indented lines become sub-items. */
export function recordResults(title, lines) {
  console.log(lines.join('\n'));
  const machine = `${hostname()}, ${cpus().length} × ${cpus()[0]?.model ?? 'cpu'}, load average ${loadavg()[0].toFixed(1)}`;
  appendFileSync(
    join(root, 'bench', 'RESULTS.md'),
    `\n## ${title} — ${new Date().toISOString().slice(0, 10)}, ${machine}\n\n` +
      lines.map((l) => (l.startsWith('  ') ? `  - ${l.trim()}` : `- ${l}`)).join('\n') +
      '\n',
  );
}
