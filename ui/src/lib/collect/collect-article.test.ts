import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { collectArticleFromUrl, type CollectHooks, type CollectReport } from './collect-article';
import { articlePage } from './test-pages';

// The host bridge stands in for the network: the pipeline runs for real from
// the fetched page to the edit stage.
let invoke: ReturnType<typeof vi.fn>;

beforeEach(() => {
  localStorage.setItem('veskora-locale', 'en');
  invoke = vi.fn();
  window.__VESKORA_HOST__ = { invoke } as unknown as NonNullable<Window['__VESKORA_HOST__']>;
});
afterEach(() => {
  delete window.__VESKORA_HOST__;
  localStorage.clear();
});

function servePage(html: string, finalUrl: string) {
  invoke.mockResolvedValue({ html, finalUrl, contentType: 'text/html' });
}

function hooks() {
  const reports: CollectReport[] = [];
  const stages: Parameters<CollectHooks['openEditStage']>[0][] = [];
  const notices: string[] = [];
  const value: CollectHooks = {
    report: (r) => reports.push(r),
    openEditStage: (s) => stages.push(s),
    notify: (n) => notices.push(n),
  };
  return { value, reports, stages, notices };
}

describe('collectArticleFromUrl input', () => {
  it.each(['example.org/a', 'ftp://example.org/a', 'www.example.org'])('refuses %j without a request', async (input) => {
    const h = hooks();
    const report = await collectArticleFromUrl(input, h.value);
    expect(report).toEqual({ kind: 'invalid', message: 'URL must start with http:// or https://' });
    expect(h.reports).toEqual([report]);
    expect(invoke).not.toHaveBeenCalled();
  });

  it('does nothing for blank input', async () => {
    const h = hooks();
    expect(await collectArticleFromUrl('   ', h.value)).toBeNull();
    expect(h.reports).toEqual([]);
  });

  it('accepts a scheme in capitals and ignores a second start while running', async () => {
    servePage(articlePage(), 'https://example.org/a');
    const first = hooks();
    const second = hooks();
    const running = collectArticleFromUrl('  HTTP://example.org/a ', first.value);
    expect(await collectArticleFromUrl('https://example.org/b', second.value)).toBeNull();
    expect((await running)?.kind).toBe('success');
    expect(first.reports[0]).toEqual({ kind: 'running' });
    expect(second.reports).toEqual([]);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith('collect_url', { url: 'HTTP://example.org/a' });
  });
});

describe('collectArticleFromUrl outcome', () => {
  it('stages a redirected page with the typed address and absolute images', async () => {
    servePage(
      articlePage({
        title: 'Memory',
        body: '<p><img src="img/a.png" alt="a"> <img src="//cdn.org/b.png" alt="b"> <img src="data:image/gif;base64,R0lGOD" alt="c"></p>',
      }),
      'https://www.example.org/posts/after-redirect',
    );
    const h = hooks();
    const report = await collectArticleFromUrl('https://example.org/short', h.value);
    expect(report).toMatchObject({ kind: 'success', label: 'example.org' });
    expect(h.stages).toHaveLength(1);
    const stage = h.stages[0];
    expect(stage).toMatchObject({ source: 'web', url: 'https://example.org/short', label: 'example.org', title: 'Memory' });
    expect(stage.body).toContain('src="https://www.example.org/posts/img/a.png"');
    expect(stage.body).toContain('src="https://cdn.org/b.png"');
    expect(stage.body).toContain('src="data:image/gif;base64,R0lGOD"');
    expect(stage.body).toContain('Spaced repetition');
    expect(h.notices).toEqual(['Parsing done, opened in editor']);
  });

  it('falls back to the typed address for a missing title', async () => {
    servePage(articlePage({ title: '' }), 'https://example.org/x');
    const h = hooks();
    await collectArticleFromUrl('https://example.org/x', h.value);
    expect(h.stages[0]?.title).toBe('https://example.org/x');
  });

  it('reports empty content when the article converts to white space', async () => {
    servePage('<html><head><title>t</title></head><body><div> &nbsp; </div></body></html>', 'https://example.org/e');
    const h = hooks();
    expect(await collectArticleFromUrl('https://example.org/e', h.value)).toEqual({
      kind: 'failure',
      message: 'No main content extracted',
    });
    expect(h.stages).toEqual([]);
  });

  it.each([
    ['a host text', '请求失败: connection refused', '请求失败: connection refused'],
    ['an Error', new Error('HTTP 502'), 'HTTP 502'],
  ])('reports the fetch failure from %s as its message', async (_name, failure, message) => {
    invoke.mockRejectedValue(failure);
    const h = hooks();
    expect(await collectArticleFromUrl('https://example.org/', h.value)).toEqual({ kind: 'failure', message });
    expect(h.stages).toEqual([]);
    // and the row is free for another try
    servePage(articlePage(), 'https://example.org/');
    expect((await collectArticleFromUrl('https://example.org/', h.value))?.kind).toBe('success');
  });

  it('hands the editor only sanitised HTML, even from escaped text that reads as markup', async () => {
    servePage(
      articlePage({
        body: '<p>&lt;img src=x onerror=steal()&gt; and <a href="javascript:steal()">link</a></p><table><tr><td onclick="steal()">1</td></tr></table>',
      }),
      'https://example.org/',
    );
    const h = hooks();
    await collectArticleFromUrl('https://example.org/', h.value);
    expect(h.stages[0]?.body).not.toMatch(/steal/);
  });
});
