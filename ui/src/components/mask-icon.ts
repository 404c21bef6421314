import type { LucideIcon } from 'lucide-react';
import { createElement } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import './mask-icon.css';

// Icons repeated down a list are drawn as one empty element each: a box
// painted in the text colour through a mask of the icon's own SVG. An inline
// SVG icon is an element per shape with a dozen attributes, set again every
// time a row mounts; the mask is made once per page and shared by every row.

const SVG_NS = 'http://www.w3.org/2000/svg';

let sheet: CSSStyleSheet | null = null;
let count = 0;

function styleSheet(): CSSStyleSheet {
  if (!sheet) {
    const style = document.createElement('style');
    style.dataset.maskIcons = '';
    document.head.appendChild(style);
    sheet = style.sheet!;
  }
  return sheet;
}

/** The icon as the library draws it, as SVG text. */
export function iconMarkup(Icon: LucideIcon, size: number, fill?: string): string {
  const box = document.createElement('div');
  const root = createRoot(box);
  // an undefined fill would clear the icon's own fill="none"
  flushSync(() => root.render(createElement(Icon, { size, 'aria-hidden': true, ...(fill ? { fill } : {}) })));
  const svg = box.firstElementChild;
  root.unmount();
  if (!svg) throw new Error('the icon rendered nothing');
  // read as an image of its own, it needs its namespace spelt out
  if (!svg.hasAttribute('xmlns')) svg.setAttribute('xmlns', SVG_NS);
  return svg.outerHTML;
}

/**
 * The class names of a box that shows `Icon` at `size` px; `fill` fills its
 * shapes as the SVG prop does. Called once per icon, when its module loads:
 * it renders the icon and adds a rule to the page.
 */
export function maskIconClass(Icon: LucideIcon, size: number, fill?: string): string {
  const name = `icon-mask-${++count}`;
  const url = `url("data:image/svg+xml,${encodeURIComponent(iconMarkup(Icon, size, fill))}")`;
  const mask = `${url} center / 100% 100% no-repeat`;
  styleSheet().insertRule(`.${name} { width: ${size}px; height: ${size}px; -webkit-mask: ${mask}; mask: ${mask}; }`, styleSheet().cssRules.length);
  return `icon-mask ${name}`;
}
