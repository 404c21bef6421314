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
  return markdown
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
    .replace(LINE, emptyRuleLine)
    .replace(/\s+/g, ' ')
    .trim();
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
