import type TurndownService from 'turndown';

// Speed-ups for the HTML-to-Markdown converter that leave its output unchanged:
// the converter's own rules, run by a tree walk that reproduces what the
// library does generically, with a single-pass text escape, a rule lookup
// indexed by tag name, a white-space collapse that skips no-op DOM writes, and
// the blank and flanking-space tests answered from the walk itself instead of
// re-reading `textContent` at every level (quadratic in the nesting depth).
// convert.test.ts and fast-turndown.test.ts compare each against the library.

// ---------------------------------------------------------------------------
// Text escape

const ESCAPED = /[\\*`[\]_]/;
const ESCAPED_ALL = /[\\*`[\]_]/g;
const HEADING_START = /^#{1,6} /;
const NUMBER_START = /^\d+\. /;

/**
 * The library's escape is a chain of thirteen replacements over each text run.
 * Six characters are escaped everywhere; the start-of-run rules each need a
 * distinct first character that none of the six can be, so at most one of them
 * applies and none is disturbed by the others.
 */
export function escapeMarkdown(text: string): string {
  let out = ESCAPED.test(text) ? text.replace(ESCAPED_ALL, '\\$&') : text;
  switch (text.charCodeAt(0)) {
    case 0x2d: // -
    case 0x3d: // a run of =
    case 0x3e: // >
      return '\\' + out;
    case 0x2b: // "+ "
      return text.charCodeAt(1) === 0x20 ? '\\' + out : out;
    case 0x23: // "#" × 1–6 and a blank
      return HEADING_START.test(text) ? '\\' + out : out;
    case 0x7e: // ~~~
      return text.startsWith('~~~') ? '\\' + out : out;
    default: {
      const c = text.charCodeAt(0);
      if (c >= 0x30 && c <= 0x39) {
        const m = NUMBER_START.exec(text);
        // the digits and the point are not among the six, so `out` starts the same
        if (m) out = out.slice(0, m[0].length - 2) + '\\' + out.slice(m[0].length - 2);
      }
      return out;
    }
  }
}

// ---------------------------------------------------------------------------
// White-space collapse (the library's algorithm, node for node)

// The library's block and void element lists.
const BLOCK = new Set([
  'ADDRESS', 'ARTICLE', 'ASIDE', 'AUDIO', 'BLOCKQUOTE', 'BODY', 'CANVAS', 'CENTER', 'DD', 'DIR', 'DIV', 'DL', 'DT',
  'FIELDSET', 'FIGCAPTION', 'FIGURE', 'FOOTER', 'FORM', 'FRAMESET', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'HEADER',
  'HGROUP', 'HR', 'HTML', 'ISINDEX', 'LI', 'MAIN', 'MENU', 'NAV', 'NOFRAMES', 'NOSCRIPT', 'OL', 'OUTPUT', 'P', 'PRE',
  'SECTION', 'TABLE', 'TBODY', 'TD', 'TFOOT', 'TH', 'THEAD', 'TR', 'UL',
]);
const VOID = new Set([
  'AREA', 'BASE', 'BR', 'COL', 'COMMAND', 'EMBED', 'HR', 'IMG', 'INPUT', 'KEYGEN', 'LINK', 'META', 'PARAM', 'SOURCE',
  'TRACK', 'WBR',
]);

const NEEDS_COLLAPSE = /[\r\n\t]| {2}/;
const WS_RUN = /[ \r\n\t]+/g;

/**
 * Collapses white space under `element` exactly as the converter would before
 * converting (same order, the same second look at an element on the way back
 * up from its children, comments removed), but reads each node once and
 * writes a text node only when its text changes.
 */
export function collapseWhitespace(element: Element): void {
  const first = element.firstChild;
  if (!first || element.nodeName === 'PRE') return;
  const walk = new WhitespaceCollapse();
  walk.under(element, first);
  walk.finish();
}

class WhitespaceCollapse {
  private prevText: Text | null = null;
  private prevData = ''; // prevText's current text, kept to spare DOM reads
  private keepLeadingWs = false;

  under(parent: Node, first: ChildNode): void {
    let node: ChildNode | null = first;
    while (node) {
      const next: ChildNode | null = node.nextSibling;
      const type = node.nodeType;
      if (type === 3 || type === 4) {
        this.text(node as Text, parent);
      } else if (type === 1) {
        const name = node.nodeName;
        this.element(name);
        const first = name === 'PRE' ? null : node.firstChild;
        if (first) {
          this.under(node, first);
          this.element(name);
        }
      } else {
        parent.removeChild(node);
      }
      node = next;
    }
  }

  /** Ends the walk: a blank left at the very end goes. */
  finish(): void {
    const prevText = this.prevText;
    if (prevText && this.prevData.endsWith(' ')) {
      prevText.data = this.prevData = this.prevData.slice(0, -1);
      if (!this.prevData) prevText.parentNode!.removeChild(prevText);
    }
  }

  private text(node: Text, parent: Node): void {
    const data = node.data;
    let text = NEEDS_COLLAPSE.test(data) ? data.replace(WS_RUN, ' ') : data;
    if ((!this.prevText || this.prevData.endsWith(' ')) && !this.keepLeadingWs && text.charCodeAt(0) === 0x20) {
      text = text.slice(1);
    }
    if (!text) {
      parent.removeChild(node);
      return;
    }
    if (text !== data) node.data = text;
    this.prevText = node;
    this.prevData = text;
  }

  private element(name: string): void {
    if (BLOCK.has(name) || name === 'BR') {
      if (this.prevText && this.prevData.endsWith(' ')) this.prevText.data = this.prevData = this.prevData.slice(0, -1);
      this.prevText = null;
      this.keepLeadingWs = false;
    } else if (VOID.has(name) || name === 'PRE') {
      this.prevText = null;
      this.keepLeadingWs = true;
    } else if (this.prevText) {
      this.keepLeadingWs = false;
    }
  }
}

// ---------------------------------------------------------------------------
// Rule lookup

type Filter = TurndownService.Filter;
type Replacement = (content: string, node: HTMLElement, options: TurndownService.Options) => string;
export interface Rule {
  filter?: Filter;
  replacement?: unknown;
  append?: (options: TurndownService.Options) => string;
}
interface RuleSet {
  options: TurndownService.Options;
  array: Rule[];
  _keep: Rule[];
  _remove: Rule[];
  blankRule: Rule;
  defaultRule: Rule;
}

/**
 * The converter's rule choice for a non-blank element (every rule's filter
 * tried in turn) as a per-tag-name list of the rules that can match, in the
 * same order. String and list filters are settled once per tag name; filter
 * functions stay in the list and run as before, except those named in
 * `functionTags`, which are known to match only the given tag names.
 */
function indexRules(
  rules: RuleSet,
  functionTags: ReadonlyMap<Rule, readonly string[]>,
): (node: HTMLElement, name: string) => Rule {
  const options = rules.options;
  const all = [...rules.array, ...rules._keep, ...rules._remove];
  const byName = new Map<string, Rule[]>();

  const candidates = (name: string): Rule[] => {
    const lower = name.toLowerCase();
    return all.filter((rule) => {
      const f = rule.filter;
      if (typeof f === 'string') return f === lower;
      if (Array.isArray(f)) return f.indexOf(lower as never) > -1;
      if (typeof f === 'function') return functionTags.get(rule)?.includes(name) ?? true;
      return true; // an invalid filter must still fail the conversion when reached
    });
  };

  return (node, name) => {
    let list = byName.get(name);
    if (!list) byName.set(name, (list = candidates(name)));
    for (let i = 0; i < list.length; i++) {
      const rule = list[i]!;
      const f = rule.filter;
      if (typeof f === 'string' || Array.isArray(f)) return rule;
      if (typeof f !== 'function') throw new TypeError('`filter` needs to be a string, array, or function');
      if (f.call(rule, node, options)) return rule;
    }
    return rules.defaultRule;
  };
}

// ---------------------------------------------------------------------------
// Tree walk

// Elements that are never blank, and whose presence keeps an ancestor from
// being blank (the library's void and meaningful-when-blank lists).
const NOT_BLANK = new Set([...VOID, 'A', 'TABLE', 'THEAD', 'TBODY', 'TFOOT', 'TH', 'TD', 'IFRAME', 'SCRIPT', 'AUDIO', 'VIDEO']);

/** White space as `\s` defines it. */
function isSpace(c: number): boolean {
  return c <= 0x20
    ? c === 0x20 || (c >= 0x09 && c <= 0x0d)
    : c === 0xa0 || c === 0x1680 || (c >= 0x2000 && c <= 0x200a) || c === 0x2028 || c === 0x2029 ||
        c === 0x202f || c === 0x205f || c === 0x3000 || c === 0xfeff;
}
const isAsciiSpace = (c: number) => c === 0x20 || c === 0x09 || c === 0x0a || c === 0x0d;

/** The first character of `node.textContent`, or NaN when it is empty. */
function firstTextChar(node: Node): number {
  let n: Node | null = node.firstChild;
  while (n) {
    if (n.nodeType === 3 || n.nodeType === 4) {
      const data = (n as Text).data;
      if (data) return data.charCodeAt(0);
    }
    if (n.firstChild) {
      n = n.firstChild;
      continue;
    }
    while (n && !n.nextSibling) {
      n = n.parentNode;
      if (n === node) return NaN;
    }
    n = n && n.nextSibling;
  }
  return NaN;
}

type Flagged = HTMLElement & { isBlock?: boolean };

/**
 * Converts a parsed and collapsed tree with a converter's rules and options,
 * as `TurndownService#turndown` would convert the same tree.
 */
export class TreeConverter {
  private readonly options: TurndownService.Options;
  private readonly rules: RuleSet;
  private readonly ruleFor: (node: HTMLElement, name: string) => Rule;
  private readonly escape: (text: string) => string;
  private readonly flagged: ReadonlySet<Rule>;
  // What the last `children` call saw of the text under its parent: whether it
  // is all white space (then `lead` and `trail` are the whole text), else the
  // white space it starts and ends with; and whether an element that is never
  // blank was among the descendants.
  private blank = true;
  private lead = '';
  private trail = '';
  private holdsNotBlank = false;

  constructor(service: TurndownService, functionTags: ReadonlyMap<Rule, readonly string[]>) {
    this.rules = service.rules as unknown as RuleSet;
    this.options = this.rules.options;
    this.ruleFor = indexRules(this.rules, functionTags);
    this.flagged = new Set([this.rules.blankRule, this.rules.defaultRule, ...this.rules._keep]);
    this.escape = (text) => service.escape(text);
  }

  convert(root: HTMLElement): string {
    const output = this.children(root, false);
    for (const rule of this.rules.array) {
      if (typeof rule.append === 'function') join(output, rule.append(this.options));
    }
    return output.join('').replace(/^[\t\r\n]+/, '').replace(/[\t\r\n\s]+$/, '');
  }

  /** The converted children of `parent`; leaves what it saw of their text in the fields above. */
  private children(parent: Node, inCode: boolean): string[] {
    const output: string[] = [];
    let blank = true;
    let lead = '';
    let trail = '';
    let holdsNotBlank = false;
    // the previous sibling's text when it can flank the next one
    let before: string | null = null;
    for (let node = parent.firstChild; node; node = node.nextSibling) {
      const type = node.nodeType;
      let childBlank: boolean;
      let childLead: string;
      let childTrail: string;
      if (type === 3 || type === 4) {
        const data = (node as Text).data;
        // only text nodes are written; character data of other kinds still counts as text
        join(output, type === 4 ? '' : inCode ? data : this.escape(data));
        let i = 0;
        while (i < data.length && isSpace(data.charCodeAt(i))) i++;
        childBlank = i === data.length;
        if (childBlank) {
          childLead = childTrail = data;
        } else {
          let j = data.length;
          while (isSpace(data.charCodeAt(j - 1))) j--;
          childLead = i ? data.slice(0, i) : '';
          childTrail = j < data.length ? data.slice(j) : '';
        }
        before = type === 3 ? data : null;
      } else if (type === 1) {
        const name = node.nodeName;
        join(output, this.element(node as Flagged, name, inCode, before));
        childBlank = this.blank;
        childLead = this.lead;
        childTrail = this.trail;
        holdsNotBlank ||= this.holdsNotBlank || NOT_BLANK.has(name);
        before = BLOCK.has(name) ? null : childTrail;
      } else {
        // nothing to write, but the join still caps the newlines before it
        join(output, '');
        before = null;
        continue;
      }
      if (blank) lead += childLead;
      trail = childBlank ? trail + childTrail : childTrail;
      blank &&= childBlank;
    }
    this.blank = blank;
    this.lead = lead;
    this.trail = trail;
    this.holdsNotBlank = holdsNotBlank;
    return output;
  }

  private element(node: Flagged, name: string, parentInCode: boolean, before: string | null): string {
    const isBlock = BLOCK.has(name);
    let content = this.children(node, parentInCode || name === 'CODE').join('');
    const blank = this.blank && !this.holdsNotBlank && !NOT_BLANK.has(name);
    const rule = blank ? this.rules.blankRule : this.ruleFor(node, name);
    // the default, blank and keep replacements read the flag; other rules do not
    if (this.flagged.has(rule)) node.isBlock = isBlock;
    let leading = '';
    let trailing = '';
    if (!isBlock) {
      leading = this.lead;
      trailing = this.blank ? '' : this.trail;
      // ASCII white space at an edge is dropped when a neighbour's text already has a blank there
      let ascii = 0;
      while (ascii < leading.length && isAsciiSpace(leading.charCodeAt(ascii))) ascii++;
      if (ascii > 0 && before !== null && before.endsWith(' ')) leading = leading.slice(ascii);
      ascii = trailing.length;
      while (ascii > 0 && isAsciiSpace(trailing.charCodeAt(ascii - 1))) ascii--;
      if (ascii < trailing.length && this.followedByBlank(node)) trailing = trailing.slice(0, ascii);
    }
    if (leading || trailing) content = content.trim();
    return leading + (rule.replacement as Replacement).call(rule, content, node, this.options) + trailing;
  }

  private followedByBlank(node: Node): boolean {
    const next = node.nextSibling;
    if (!next) return false;
    if (next.nodeType === 3) return (next as Text).data.charCodeAt(0) === 0x20;
    return next.nodeType === 1 && !BLOCK.has(next.nodeName) && firstTextChar(next) === 0x20;
  }
}

/** Appends `replacement`, with at most two newlines where the two meet. */
function join(output: string[], replacement: string): void {
  const tail = output.pop() || '';
  let end = tail.length;
  while (end > 0 && tail.charCodeAt(end - 1) === 0x0a) end--;
  let start = 0;
  while (start < replacement.length && replacement.charCodeAt(start) === 0x0a) start++;
  const newlines = Math.max(tail.length - end, start);
  if (end > 0) output.push(end === tail.length ? tail : tail.slice(0, end));
  if (newlines > 0) output.push(newlines === 1 ? '\n' : '\n\n');
  if (start < replacement.length) output.push(start ? replacement.slice(start) : replacement);
}
