// Markdown conversion and article parsing throughput in headless Chromium.
// Baseline, measured in the same run on the same text: the browser's own
// HTML parse and serialisation (DOMParser + innerHTML), the least any HTML
// processing in the page costs.
import { appendFileSync } from 'node:fs';
import { cpus, hostname, loadavg } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { articleBody, articlePage } from './pages.mjs';
import { median, withBenchPage } from '../lib/chromium-bench.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');

const SIZES = [200_000, 500_000, 1_000_000, 2_000_000];
const TARGET_MBPS = 5;
// Whole measurements repeated (the machine is shared); the table gives medians.
const REPEAT = Number(process.env.BENCH_REPEAT || 3);

await withBenchPage({ entry: join(here, 'entry.ts'), global: 'VeskoraBench' }, async ({ page }) => {
  const mb = (bytes, ms) => bytes / 1e6 / (ms / 1000);
  const pages = SIZES.map((size) => {
    const body = articleBody(size, size);
    return { body, html: articlePage(body) };
  });
  const runs = pages.map(() => []);
  for (let rep = 0; rep < REPEAT; rep++) {
    for (const [i, { body, html }] of pages.entries()) {
      const r = await page.evaluate(([b, h]) => window.veskoraBench.run(b, h, 'https://example.org/articles/long'), [body, html]);
      runs[i].push({
        roundTrip: mb(body.length, r.roundTrip.ms),
        roundTripRatio: r.roundTrip.ratio,
        library: mb(body.length, r.library.ms),
        libraryRatio: r.library.ratio,
        speedUp: r.library.ratio / r.roundTrip.ratio,
        parse: mb(html.length, r.parse.ms),
        parseRatio: r.parse.ratio,
        baseline: mb(body.length, r.roundTrip.ms / r.roundTrip.ratio),
      });
      console.error(`run ${rep + 1}/${REPEAT}, ${Math.round(body.length / 1000)} KB: round trip ${runs[i].at(-1).roundTrip.toFixed(2)} MB/s, library alone ${runs[i].at(-1).library.toFixed(2)} MB/s`);
    }
  }
  const rows = pages.map(({ body, html }, i) => {
    const row = { size: body.length, pageSize: html.length };
    for (const key of Object.keys(runs[i][0])) row[key] = median(runs[i].map((r) => r[key]));
    return row;
  });

  const kb = (n) => `${Math.round(n / 1000)} KB`;
  const lines = [
    '| body | page | round trip MB/s | × baseline | library alone MB/s | × baseline | speed-up | parseArticle MB/s | × baseline | baseline MB/s |',
    '|---|---|---|---|---|---|---|---|---|---|',
    ...rows.map(
      (r) =>
        `| ${kb(r.size)} | ${kb(r.pageSize)} | ${r.roundTrip.toFixed(2)} | ${r.roundTripRatio.toFixed(1)} | ${r.library.toFixed(2)} | ${r.libraryRatio.toFixed(1)} | ${r.speedUp.toFixed(2)} | ${r.parse.toFixed(2)} | ${r.parseRatio.toFixed(1)} | ${r.baseline.toFixed(1)} |`,
    ),
  ];
  const slowest = Math.min(...rows.map((r) => r.roundTrip));
  const verdict = `round trip at least ${slowest.toFixed(2)} MB/s (target ${TARGET_MBPS} MB/s: ${slowest >= TARGET_MBPS ? 'met' : 'NOT met'})`;
  console.log(lines.join('\n'));
  console.log(verdict);

  const chromium = await page.evaluate(() => /Chrome\/([\d.]+)/.exec(navigator.userAgent)?.[1] ?? 'unknown');
  const machine = `${hostname()}, ${cpus().length} × ${cpus()[0]?.model ?? 'unknown CPU'}, Chromium ${chromium}, load average ${loadavg()[0].toFixed(1)} at the end`;
  // BENCH_NO_APPEND=1 for trial runs that should leave bench/RESULTS.md alone
  if (!process.env.BENCH_NO_APPEND) appendFileSync(
    join(root, 'bench', 'RESULTS.md'),
    `\n## markdown — ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC\n\n` +
      `Machine: ${machine}. "× baseline" is the median time ratio to DOMParser + innerHTML of the same text, run alternately in the same page; "library alone" is the same converter settings and rules without our speed-ups, run in the same turns; "speed-up" is its ratio over ours; medians of ${REPEAT} whole runs.\n\n` +
      lines.join('\n') + `\n\n${verdict}\n`,
  );
});
