import { tr } from '../i18n';
import { absolutizeMarkdownImages, htmlToMarkdown, markdownToHtml, sanitizeHtml } from '../markdown';
import { fetchUrlContent } from './fetch-url';
import { absolutizeHtmlImageSources, absolutizeImageElements, parseArticleFromHtml, type ParsedArticle } from './parse-article';

/** What the URL row shows while and after a collection runs. */
export type CollectReport =
  | { kind: 'invalid'; message: string }
  | { kind: 'running' }
  | { kind: 'failure'; message: string }
  | { kind: 'success'; label: string; article: ParsedArticle };

/** The content handed to the inbox screen's edit stage. */
export interface CollectedArticle {
  source: 'web';
  /** the address as the user typed it, not the one after redirects */
  url: string;
  label: string;
  title: string;
  /** sanitised HTML for the editor */
  body: string;
}

/** The inbox screen's side of the pipeline. */
export interface CollectHooks {
  report(report: CollectReport): void;
  openEditStage(article: CollectedArticle): void;
  notify(message: string): void;
}

const WEB_ADDRESS = /^https?:\/\//i;
let running = false;

function failureText(error: unknown): string {
  if (typeof error === 'string') return error; // host failures arrive as plain text
  if (error instanceof Error && error.message) return error.message;
  return String(error);
}

/**
 * The URL row's pipeline: fetch, extract, make image addresses absolute at each
 * stage, convert to Markdown and open the result in the edit stage. Resolves to
 * the final report (null when nothing was started).
 */
export async function collectArticleFromUrl(input: string, hooks: CollectHooks): Promise<CollectReport | null> {
  const typed = input.trim();
  if (!typed || running) return null;
  if (!WEB_ADDRESS.test(typed)) {
    const report: CollectReport = { kind: 'invalid', message: tr('capture.url.invalidMsg') };
    hooks.report(report);
    return report;
  }

  running = true;
  let markdown: string;
  let article: ParsedArticle;
  try {
    hooks.report({ kind: 'running' });
    const page = await fetchUrlContent(typed);
    const html = absolutizeHtmlImageSources(page.html, page.finalUrl);
    article = await parseArticleFromHtml(html, page.finalUrl);
    const articleHtml = absolutizeImageElements(article.html, page.finalUrl);
    markdown = absolutizeMarkdownImages(htmlToMarkdown(articleHtml), page.finalUrl);
  } catch (error) {
    const report: CollectReport = { kind: 'failure', message: failureText(error) };
    hooks.report(report);
    return report;
  } finally {
    running = false;
  }

  if (!markdown.trim()) {
    const report: CollectReport = { kind: 'failure', message: tr('capture.url.emptyContent') };
    hooks.report(report);
    return report;
  }

  const report: CollectReport = { kind: 'success', label: article.domain, article };
  hooks.report(report);
  hooks.openEditStage({
    source: 'web',
    url: typed,
    label: article.domain || typed,
    title: article.title || typed,
    // Turndown leaves "<" in text unescaped, so article text can turn into
    // markup on the way back; the editor only ever sees sanitised HTML.
    body: sanitizeHtml(markdownToHtml(markdown)),
  });
  hooks.notify(tr('capture.url.parsedDone'));
  return report;
}
