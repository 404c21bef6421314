import { tr } from '../i18n';
import { hasScheme, isAbsoluteUrl, resolveAgainstBase } from '../markdown/resolve-url';
import { sanitizeInPlace } from '../markdown/sanitize';

export { resolveAgainstBase } from '../markdown/resolve-url';

export interface ParsedArticle {
  title: string;
  html: string;
  excerpt: string;
  leadImageUrl: string;
  domain: string;
  finalUrl: string;
  images: string[];
}

/** The fields the pipeline reads from the article extractor. */
interface ExtractorAnswer {
  url?: string;
  title?: string;
  content?: string;
  excerpt?: string;
  lead_image_url?: string;
}

function canParseHtml(): boolean {
  return typeof DOMParser !== 'undefined';
}

// DOMParser documents are inert: no script runs and no image is requested
// while a hostile page is taken apart.
function parseDocument(html: string): Document {
  return new DOMParser().parseFromString(html, 'text/html');
}

// ---- raw page rewrite -------------------------------------------------------

// An img start tag, quoted attribute values allowed to contain ">".
const IMG_TAG = /<img\b(?:[^>"']|"[^"]*"|'[^']*')*>/gi;
// One attribute: name, then optionally "=" and a quoted or bare value.
const ATTRIBUTE = /(\s*)([^\s"'>/=]+)(?:(\s*=\s*)(?:"([^"]*)"|'([^']*)'|[^\s"'=<>`]+))?/g;
const SRC_NAME = /^(?:src|[^\s]*-src)$/i;

/**
 * Textual rewrite of the raw page: in every img tag, the first quoted src or
 * *-src attribute is resolved against the base. Everything else stays byte for
 * byte, so the extractor sees the page as it was sent.
 */
export function absolutizeHtmlImageSources(html: string, base: string): string {
  if (!html || !isAbsoluteUrl(base)) return html;
  return html.replace(IMG_TAG, (tag) => {
    ATTRIBUTE.lastIndex = 4; // after "<img"
    let match: RegExpExecArray | null;
    while ((match = ATTRIBUTE.exec(tag)) !== null) {
      const [whole, , name, equals, doubleQuoted, singleQuoted] = match;
      const value = doubleQuoted ?? singleQuoted;
      if (equals === undefined || value === undefined || !SRC_NAME.test(name)) continue;
      const resolved = resolveAgainstBase(value, base);
      if (resolved === value) return tag;
      const start = match.index + whole.length - 1 - value.length; // the value, inside its quotes
      return tag.slice(0, start) + resolved + tag.slice(start + value.length);
    }
    return tag;
  });
}

// ---- extraction ---------------------------------------------------------------

type ReadabilityModule = typeof import('@mozilla/readability');
let extractorModule: Promise<ReadabilityModule> | null = null;

// The extractor is large: load it with the first article, then keep it.
function loadExtractor(): Promise<ReadabilityModule> {
  extractorModule ??= import('@mozilla/readability').catch((error: unknown) => {
    extractorModule = null;
    throw error;
  });
  return extractorModule;
}

const LEAD_IMAGE_SELECTORS = [
  'meta[property="og:image:secure_url"]',
  'meta[property="og:image:url"]',
  'meta[property="og:image"]',
  'meta[name="og:image"]',
  'meta[name="twitter:image"]',
  'meta[name="twitter:image:src"]',
  'meta[property="twitter:image"]',
  'link[rel="image_src"]',
];

// The extractor reports no lead image of its own, so take the one the page
// declares for link previews.
function declaredLeadImage(doc: Document, base: string): string {
  for (const selector of LEAD_IMAGE_SELECTORS) {
    const element = doc.querySelector(selector);
    const value = (element?.getAttribute('content') ?? element?.getAttribute('href') ?? '').trim();
    if (value) return resolveAgainstBase(value, base);
  }
  return '';
}

async function extractArticle(url: string, html: string): Promise<ExtractorAnswer> {
  const { Readability } = await loadExtractor();
  const doc = parseDocument(html);
  const leadImage = declaredLeadImage(doc, url);
  const article = new Readability(doc).parse();
  return {
    url,
    title: article?.title ?? undefined,
    content: article?.content ?? undefined,
    excerpt: article?.excerpt ?? undefined,
    lead_image_url: leadImage || undefined,
  };
}

const BASE_TAG = /<base\b[^>]*>/gi;
const HEAD_START = /<head(?=[\s>/])[^>]*>/i;

/** Pins relative addresses to the page's own address, whatever base it declared. */
export function prepareArticleHtml(html: string, address: string): string {
  const stripped = html.replace(BASE_TAG, '');
  const baseTag = `<base href="${address.replace(/"/g, '&quot;')}">`;
  const head = HEAD_START.exec(stripped);
  if (!head) return `<head>${baseTag}</head>${stripped}`;
  const at = head.index + head[0].length;
  return stripped.slice(0, at) + baseTag + stripped.slice(at);
}

function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

function domainOf(address: string): string {
  try {
    return new URL(address).hostname.replace(/^www\./, '');
  } catch {
    return '';
  }
}

/** Extracts, cleans and sanitises the article of a fetched page. */
export async function parseArticleFromHtml(html: string, address: string): Promise<ParsedArticle> {
  let answer: ExtractorAnswer;
  try {
    answer = await extractArticle(address, prepareArticleHtml(html, address));
  } catch (error) {
    throw new Error(`${tr('parse.failed')}: ${errorText(error)}`);
  }
  const articleUrl = answer.url || address;
  const cleaned = cleanArticleHtml(answer.content ?? '', articleUrl);
  return {
    title: (answer.title ?? '').trim(),
    html: cleaned.html,
    excerpt: (answer.excerpt ?? '').trim(),
    leadImageUrl: answer.lead_image_url || cleaned.images[0] || '',
    domain: domainOf(articleUrl),
    finalUrl: articleUrl,
    images: cleaned.images,
  };
}

// ---- cleaning -----------------------------------------------------------------

const DROPPED = 'style, script, noscript, template, iframe, object, embed, link, meta, base, title';
const LAZY_SRC = ['data-src', 'data-original', 'data-lazy-src'];
const LAZY_SRCSET = ['data-srcset', 'data-lazy-srcset'];

function firstFilled(element: Element, names: string[]): string {
  for (const name of names) {
    const value = element.getAttribute(name);
    if (value) return value;
  }
  return '';
}

function rewriteSrcset(srcset: string, base: string): string {
  return srcset
    .split(',')
    .map((entry) => {
      const [address = '', descriptor] = entry.trim().split(/\s+/);
      const resolved = resolveAgainstBase(address, base);
      return descriptor ? `${resolved} ${descriptor}` : resolved;
    })
    .join(', ');
}

/**
 * Cleans extracted article HTML: drops non-content elements, flattens divs,
 * brings lazy images to real absolute addresses, and sanitises the result
 * (article HTML is hostile input). Gives the HTML and its image addresses.
 */
export function cleanArticleHtml(content: string, base: string): { html: string; images: string[] } {
  if (!canParseHtml()) return { html: content, images: [] };
  const doc = parseDocument(content);
  const body = doc.body;
  if (!body) return { html: content, images: [] };

  doc.querySelectorAll(DROPPED).forEach((element) => element.remove());

  for (const div of Array.from(body.querySelectorAll('div')).reverse()) {
    const parent = div.parentNode;
    if (!parent) continue;
    while (div.firstChild) parent.insertBefore(div.firstChild, div);
    div.remove();
  }

  for (const node of Array.from(body.childNodes)) {
    if (node.nodeType !== Node.TEXT_NODE || !node.textContent?.trim()) continue;
    const paragraph = doc.createElement('p');
    body.insertBefore(paragraph, node);
    paragraph.appendChild(node);
  }

  for (const img of Array.from(body.querySelectorAll('img'))) {
    if (!img.getAttribute('src')) {
      const lazy = firstFilled(img, LAZY_SRC);
      if (lazy) img.setAttribute('src', lazy);
    }
    if (!img.getAttribute('srcset')) {
      const lazy = firstFilled(img, LAZY_SRCSET);
      if (lazy) img.setAttribute('srcset', lazy);
    }
    const src = img.getAttribute('src');
    if (src !== null) img.setAttribute('src', resolveAgainstBase(src, base));
    const srcset = img.getAttribute('srcset');
    if (srcset !== null) img.setAttribute('srcset', rewriteSrcset(srcset, base));
    for (const name of [...LAZY_SRC, ...LAZY_SRCSET]) img.removeAttribute(name);
    img.setAttribute('loading', 'lazy');
    img.setAttribute('referrerpolicy', 'no-referrer');
  }

  body.querySelectorAll('a[target="_blank"]').forEach((link) => link.setAttribute('rel', 'noopener noreferrer'));

  // Sanitising last: the lazy-image step above moves unchecked data-* values
  // into src, which must be checked like any other address.
  sanitizeInPlace(body);

  const images: string[] = [];
  body.querySelectorAll('img').forEach((img) => {
    const src = img.getAttribute('src');
    if (src) images.push(src);
  });
  return { html: body.innerHTML, images };
}

/** The second image pass, on the extracted article's elements. */
export function absolutizeImageElements(html: string, base: string): string {
  if (!canParseHtml() || !html || !isAbsoluteUrl(base)) return html;
  const doc = parseDocument(html);
  let changed = false;
  doc.querySelectorAll('img[src]').forEach((img) => {
    const src = img.getAttribute('src') ?? '';
    if (hasScheme(src)) return;
    const resolved = resolveAgainstBase(src, base);
    if (resolved !== src) {
      img.setAttribute('src', resolved);
      changed = true;
    }
  });
  return changed ? doc.body.innerHTML : html;
}

const LOCAL_ADDRESS = /\b(?:https?:)?\/\/localhost(?::\d+)?[^\s]*/gi;

/** Plain text of an article: title and body text, no images, no local addresses. */
export function parsedArticleToPlainText(article: ParsedArticle): string {
  let text = '';
  if (canParseHtml()) {
    const doc = parseDocument(article.html);
    doc.querySelectorAll('img, picture, svg, video, audio').forEach((element) => element.remove());
    doc.querySelectorAll('p, li, h1, h2, h3, h4, h5, h6, blockquote, pre, tr, br').forEach((element) =>
      element.append('\n'),
    );
    text = doc.body?.textContent ?? '';
  } else {
    text = article.html.replace(/<[^>]+>/g, ' ');
  }
  const body = text
    .replace(LOCAL_ADDRESS, '')
    .split('\n')
    .map((line) => line.replace(/\s+/g, ' ').trim())
    .filter(Boolean)
    .join('\n');
  return [article.title.trim(), body].filter(Boolean).join('\n\n');
}
