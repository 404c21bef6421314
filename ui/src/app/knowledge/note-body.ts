import DOMPurify, { type Config } from 'dompurify';
import { tr } from '../../lib/i18n';
import { looksLikeHtml, markdownToHtml } from '../../lib/markdown';
import { hasScheme, isAbsoluteUrl, resolveAgainstBase } from '../../lib/markdown/resolve-url';

// A note body is outside input (web articles, imports, the extension). Beyond
// scripts, handlers and script URLs, nothing in it may restyle or cover the
// screen around it (style sheets, style, id and class attributes), submit or
// take input (forms and controls), or fetch from a place we cannot resolve
// (srcset and media sources bypass the image rule below). SVG and MathML go:
// notes are HTML.
const NOTE_CONFIG: Config = {
  USE_PROFILES: { html: true },
  FORBID_TAGS: ['style', 'form', 'input', 'button', 'textarea', 'select', 'option', 'source', 'track', 'video', 'audio', 'picture'],
  FORBID_ATTR: ['style', 'id', 'name', 'srcset', 'action', 'formaction', 'poster'],
  RETURN_DOM: true,
};

// Code blocks keep their language mark; any other class could borrow the
// app's own layout (an overlay, a dialog) from our style sheets.
const LANGUAGE_CLASS = /^language-[\w+#.-]+$/;

/** The address an image in a note can load from, or null when there is none to use. */
export function resolveNoteImage(src: string, sourceUrl: string | undefined): string | null {
  if (!src) return null;
  if (hasScheme(src)) return src;
  if (!sourceUrl || !isAbsoluteUrl(sourceUrl)) return null;
  const resolved = resolveAgainstBase(src, sourceUrl);
  // a base of file:, data: or the like resolves to nothing loadable here
  return /^https?:/i.test(resolved) ? resolved : null;
}

function imageText(alt: string): string {
  const image = tr('md.image');
  return `[${image}：${alt || image}]`;
}

/**
 * Sanitises a note body into a detached element of an inert document: nothing
 * in it loads or runs until it is placed in the page. Images are made
 * absolute against the note's source address or replaced by their text.
 */
function sanitizedBody(content: string, sourceUrl: string | undefined): HTMLElement {
  const html = looksLikeHtml(content) ? content : markdownToHtml(content);
  const body = DOMPurify.sanitize(html, NOTE_CONFIG) as unknown as HTMLElement;
  const doc = body.ownerDocument;
  for (const el of Array.from(body.querySelectorAll('[class]'))) {
    const kept = Array.from(el.classList).filter((c) => LANGUAGE_CLASS.test(c));
    if (kept.length) el.setAttribute('class', kept.join(' '));
    else el.removeAttribute('class');
  }
  for (const img of Array.from(body.querySelectorAll('img'))) {
    const src = resolveNoteImage((img.getAttribute('src') ?? '').trim(), sourceUrl);
    if (src) {
      img.setAttribute('src', src);
      img.setAttribute('loading', 'lazy');
      img.setAttribute('referrerpolicy', 'no-referrer');
      continue;
    }
    const span = doc.createElement('span');
    span.className = 'sanitized-img-note';
    span.textContent = imageText(img.getAttribute('alt') ?? '');
    img.replaceWith(span);
  }
  for (const a of Array.from(body.querySelectorAll('a[href]'))) {
    // links leave the app rather than replace it
    a.setAttribute('target', '_blank');
    a.setAttribute('rel', 'noopener noreferrer');
  }
  return body;
}

/**
 * A note body as view mode shows it, as the children of a detached element.
 * NoteBodyView moves them into the page as they are: serialising a large body
 * only for the page to parse it again would double the cost of opening it.
 */
export function noteBodyElement(content: string, sourceUrl?: string): HTMLElement {
  return sanitizedBody(content, sourceUrl);
}

/** The same as HTML text. */
export function renderNoteBody(content: string, sourceUrl?: string): string {
  return sanitizedBody(content, sourceUrl).innerHTML;
}

/** Editor HTML for a note body: sanitised, with images resolved where they can be; none is dropped. */
export function noteBodyForEditor(content: string, sourceUrl?: string): string {
  const html = looksLikeHtml(content) ? content : markdownToHtml(content);
  const body = DOMPurify.sanitize(html, NOTE_CONFIG) as unknown as HTMLElement;
  for (const img of Array.from(body.querySelectorAll('img'))) {
    const src = resolveNoteImage((img.getAttribute('src') ?? '').trim(), sourceUrl);
    if (src) img.setAttribute('src', src);
  }
  return body.innerHTML;
}

const PREVIEW_BLOCKS = 'p, li, h2, h3, h4, blockquote, pre';
export const MIN_BLOCK_TEXT = 4;

export interface SourcePreviewBody {
  /** Sanitised body, detached, with each usable block wrapped and given its two buttons. */
  body: HTMLElement;
  /** The trimmed text of each block, by its `data-block` number. */
  texts: string[];
}

/**
 * The note body for the card form's side: every paragraph, list item,
 * heading (2 to 4), quote and code block with at least four characters of
 * text gets copy and insert buttons. A block inside one already wrapped stays
 * part of it, so each text is offered once.
 */
export function renderSourcePreview(content: string, sourceUrl: string | undefined, labels: { copy: string; insert: string }): SourcePreviewBody {
  const body = sanitizedBody(content, sourceUrl);
  const doc = body.ownerDocument;
  const texts: string[] = [];
  const wrapped = new Set<Element>();
  for (const block of Array.from(body.querySelectorAll(PREVIEW_BLOCKS))) {
    let up = block.parentElement;
    while (up && up !== body && !wrapped.has(up)) up = up.parentElement;
    if (up && up !== body) continue;
    const text = (block.textContent ?? '').trim();
    if (text.length < MIN_BLOCK_TEXT) continue;
    wrapped.add(block);
    const index = texts.push(text) - 1;
    const actions = doc.createElement('span');
    actions.className = 'card-src-actions';
    for (const [act, label] of [['copy', '⧉ ' + labels.copy], ['insert', '＋ ' + labels.insert]] as const) {
      const button = doc.createElement('button');
      button.type = 'button';
      button.className = `card-src-btn card-src-${act}`;
      button.dataset.act = act;
      button.dataset.block = String(index);
      button.textContent = label;
      actions.append(button);
    }
    if (block.tagName === 'LI') {
      // a list keeps its items as direct children
      block.classList.add('card-src-para');
      block.setAttribute('data-block', String(index));
      block.append(actions);
    } else {
      const wrap = doc.createElement('div');
      wrap.className = 'card-src-para';
      wrap.dataset.block = String(index);
      block.replaceWith(wrap);
      wrap.append(block, actions);
    }
  }
  return { body, texts };
}
