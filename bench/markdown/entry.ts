// Browser-side half of the benchmark: the real conversion and parsing code,
// bundled as one script, plus the baseline (the browser's own HTML parse and
// serialisation of the same text) and, for the round trip, the converter with
// the same settings and rules but none of our speed-ups (the library alone).
import { htmlToMarkdown, markdownToHtml } from '../../ui/src/lib/markdown';
import { configureConverter } from '../../ui/src/lib/markdown/convert';
import { parseArticleFromHtml } from '../../ui/src/lib/collect/parse-article';

const libraryOnly = configureConverter();

function baseline(html: string): number {
  return new DOMParser().parseFromString(html, 'text/html').body.innerHTML.length;
}

function roundTrip(html: string): number {
  return markdownToHtml(htmlToMarkdown(html)).length;
}

function libraryRoundTrip(html: string): number {
  return markdownToHtml(libraryOnly.turndown(html)).length;
}

async function parse(html: string, url: string): Promise<number> {
  return (await parseArticleFromHtml(html, url)).html.length;
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

// Baseline and subjects run in turn, so all see the same machine load (the
// build machines are shared); each ratio is the median of the per-turn ratios
// to the baseline, each time the median of that subject's runs.
async function alternated(base: () => unknown, subjects: Array<() => unknown>, minTurns = 5, minMs = 2000) {
  await base();
  for (const s of subjects) await s(); // warm-up: compilation, the extractor's first load
  const ratios: number[][] = subjects.map(() => []);
  const times: number[][] = subjects.map(() => []);
  const start = performance.now();
  let turns = 0;
  while (turns < minTurns || performance.now() - start < minMs) {
    let t = performance.now();
    await base();
    const b = performance.now() - t;
    for (let i = 0; i < subjects.length; i++) {
      t = performance.now();
      await subjects[i]!();
      const s = performance.now() - t;
      ratios[i]!.push(s / b);
      times[i]!.push(s);
    }
    if (++turns >= 40) break;
  }
  return subjects.map((_, i) => ({ ms: median(times[i]!), ratio: median(ratios[i]!) }));
}

(window as unknown as { veskoraBench: unknown }).veskoraBench = {
  async run(body: string, page: string, url: string) {
    if (htmlToMarkdown(body) !== libraryOnly.turndown(body)) throw new Error('the converter and the library disagree');
    const [roundTrip_, library] = await alternated(() => baseline(body), [() => roundTrip(body), () => libraryRoundTrip(body)]);
    const [parse_] = await alternated(() => baseline(page), [() => parse(page, url)]);
    return { roundTrip: roundTrip_!, library: library!, parse: parse_! };
  },
};
