// Browser-side half of the benchmark: the real conversion and parsing code,
// bundled as one script, plus the baseline (the browser's own HTML parse and
// serialisation of the same text).
import { htmlToMarkdown, markdownToHtml } from '../../ui/src/lib/markdown';
import { parseArticleFromHtml } from '../../ui/src/lib/collect/parse-article';

function baseline(html: string): number {
  return new DOMParser().parseFromString(html, 'text/html').body.innerHTML.length;
}

function roundTrip(html: string): number {
  return markdownToHtml(htmlToMarkdown(html)).length;
}

async function parse(html: string, url: string): Promise<number> {
  return (await parseArticleFromHtml(html, url)).html.length;
}

// Median of repeated runs, at least `minRuns` and at least `minMs` in total.
async function measure(run: () => unknown, minRuns = 3, minMs = 1500): Promise<number> {
  await run(); // warm-up: compilation, the extractor's first load
  const times: number[] = [];
  const start = performance.now();
  while (times.length < minRuns || performance.now() - start < minMs) {
    const t = performance.now();
    await run();
    times.push(performance.now() - t);
    if (times.length >= 50) break;
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)]!;
}

(window as unknown as { veskoraBench: unknown }).veskoraBench = {
  async run(body: string, page: string, url: string) {
    return {
      baselineBodyMs: await measure(() => baseline(body)),
      roundTripMs: await measure(() => roundTrip(body)),
      baselinePageMs: await measure(() => baseline(page)),
      parseMs: await measure(() => parse(page, url)),
      markdownBytes: htmlToMarkdown(body).length,
    };
  },
};
