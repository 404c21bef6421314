import DOMPurify from 'dompurify';

// Notes and web articles are hostile input: everything that reaches the page or
// the editor goes through here. Scripts, event handlers and script URLs go;
// the attributes the article cleaner sets on links and images stay.
const ARTICLE_ATTRS = ['target', 'loading', 'referrerpolicy'];

export function sanitizeHtml(html: string): string {
  if (!html) return '';
  return DOMPurify.sanitize(html, { ADD_ATTR: ARTICLE_ATTRS });
}

/** Sanitises an element's subtree where it stands. */
export function sanitizeInPlace(root: Element): void {
  DOMPurify.sanitize(root, { ADD_ATTR: ARTICLE_ATTRS, IN_PLACE: true });
}
