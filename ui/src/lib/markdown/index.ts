export { htmlToMarkdown, markdownToHtml } from './convert';
export { markdownToPlainText, absolutizeMarkdownImages, looksLikeHtml } from './text';
export { resolveAgainstBase, hasScheme, isAbsoluteUrl } from './resolve-url';
export { sanitizeHtml } from './sanitize';
