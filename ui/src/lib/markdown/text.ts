import { tr } from '../i18n';
import { hasScheme, isAbsoluteUrl, resolveAgainstBase } from './resolve-url';

// Line-start white space is matched as [ \t] rather than \s so that a body of
// many blank lines cannot make each line start rescan the rest of the text; the
// output differs only in white space, which the last step collapses anyway.
const IMAGE = /!\[([^\]]*)\]\([^)]*\)/g;
const LINK = /\[([^\]]*)\]\([^)]*\)/g;
const HEADING = /^#{1,6}\s+/gm;
const QUOTE = /^>\s/gm;
const STRONG = /(\*\*|__)([\s\S]*?)\1/g;
const EMPHASIS = /([*_])([^\n]*?)\1/g;
const CODE = /`{1,3}([^`]*)`{1,3}/g;
const BULLET = /^[ \t]*[-*+]\s+/gm;
const ORDERED = /^[ \t]*\d+\.\s+/gm;
const LINE = /^.*$/gm;
const ALIGN_CELLS = /^[-:| ]+$/;
const RULE = /^-{3,}$/;
// Raw HTML that Markdown carries (tables kept as HTML, inline tags). Block tags
// part words, inline tags join them; script and style bodies are not text.
// `[^<>]*` stops at the next angle bracket, so a stray "<" costs one short scan.
const TAG = /<\/?([a-zA-Z][a-zA-Z0-9-]*)(?:\s[^<>]*)?\/?>/g;
const BLOCK_TAGS = new Set([
  'address', 'article', 'aside', 'blockquote', 'br', 'caption', 'dd', 'details', 'div', 'dl', 'dt', 'figcaption',
  'figure', 'footer', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'header', 'hr', 'img', 'li', 'ol', 'p', 'pre', 'section',
  'summary', 'table', 'tbody', 'td', 'tfoot', 'th', 'thead', 'tr', 'ul',
]);
const ENTITY = /&(amp|lt|gt|quot|#39|apos|nbsp);/g;
const ENTITY_TEXT: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', '#39': "'", apos: "'", nbsp: ' ' };

// Cuts every span from an opener to its closer (up to the closer's ">").
// Scanned with indexOf rather than a lazy regex: once a closer is missing no
// later opener can close either, so unclosed openers cost one pass, not one each.
function dropSpans(text: string, open: string, close: string): string {
  const lower = text.toLowerCase();
  let out = '';
  let at = 0;
  for (;;) {
    const start = lower.indexOf(open, at);
    if (start < 0) break;
    const closeAt = lower.indexOf(close, start + open.length);
    const end = closeAt < 0 ? -1 : lower.indexOf('>', closeAt + close.length - 1);
    if (end < 0) break;
    out += text.slice(at, start) + ' ';
    at = end + 1;
  }
  return at === 0 ? text : out + text.slice(at);
}

function dropTags(text: string): string {
  let bare = text;
  if (bare.includes('<')) {
    bare = dropSpans(bare, '<!--', '-->');
    bare = dropSpans(bare, '<script', '</script');
    bare = dropSpans(bare, '<style', '</style');
    bare = bare.replace(TAG, (_m, name: string) => (BLOCK_TAGS.has(name.toLowerCase()) ? ' ' : ''));
  }
  return bare.replace(ENTITY, (_m, name: string) => ENTITY_TEXT[name]);
}

// Table alignment rows, then rules of three or more dashes, are emptied. Done per
// line on the trimmed text: the regex form overlaps its white-space classes and
// backtracks badly on long blank runs.
function emptyAlignRow(line: string): string {
  return ALIGN_CELLS.test(line.trim()) ? '' : line;
}
function emptyRuleLine(line: string): string {
  return RULE.test(line.trim()) ? '' : line;
}

/** One line of plain text from Markdown, for excerpts and search. */
export function markdownToPlainText(markdown: string | null | undefined): string {
  if (!markdown) return '';
  const image = tr('md.image');
  const text = markdown
    .replace(IMAGE, (_m, alt: string) => `[${image}：${alt || image}]`)
    .replace(LINK, '$1')
    .replace(HEADING, '')
    .replace(QUOTE, '')
    .replace(STRONG, '$2')
    .replace(EMPHASIS, '$2')
    .replace(CODE, '$1')
    .replace(BULLET, '')
    .replace(ORDERED, '')
    .replace(LINE, emptyAlignRow)
    .replace(LINE, emptyRuleLine);
  return dropTags(text).replace(/\s+/g, ' ').trim();
}

const MD_IMAGE = /(!\[[^\]]*\]\()([^)\s]+)(\))/g;

/** Makes relative image addresses in Markdown absolute; the rest stays byte for byte. */
export function absolutizeMarkdownImages(markdown: string, base: string): string {
  if (!markdown || !isAbsoluteUrl(base)) return markdown;
  return markdown.replace(MD_IMAGE, (whole, open: string, address: string, close: string) =>
    hasScheme(address) ? whole : open + resolveAgainstBase(address, base) + close,
  );
}

const HTML_TAG = /<(?:p|div|span|h[1-6]|ul|ol|li|img|pre|code|table|blockquote|a|strong|em)(?!\w)/i;

/** Tells a stored HTML body (older and imported data) from a Markdown one. */
export function looksLikeHtml(text: string | null | undefined): boolean {
  return HTML_TAG.test(text ?? '');
}
