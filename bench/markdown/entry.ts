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

// Baseline and subject run alternately, so both see the same machine load
// (the build machines are shared); the ratio is the median of the per-pair
// ratios, the time the median of the subject's runs.
async function paired(base: () => unknown, subject: () => unknown, minPairs = 5, minMs = 2000) {
  await base();
  await subject(); // warm-up: compilation, the extractor's first load
  const ratios: number[] = [];
  const times: number[] = [];
  const start = performance.now();
  while (ratios.length < minPairs || performance.now() - start < minMs) {
    let t = performance.now();
    await base();
    const b = performance.now() - t;
    t = performance.now();
    await subject();
    const s = performance.now() - t;
    ratios.push(s / b);
    times.push(s);
    if (ratios.length >= 40) break;
  }
  const median = (xs: number[]) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;
  return { ms: median(times), ratio: median(ratios) };
}

(window as unknown as { veskoraBench: unknown }).veskoraBench = {
  async run(body: string, page: string, url: string) {
    return {
      roundTrip: await paired(() => baseline(body), () => roundTrip(body)),
      parse: await paired(() => baseline(page), () => parse(page, url)),
    };
  },
};
