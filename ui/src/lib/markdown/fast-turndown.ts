import type TurndownService from 'turndown';

// Speed-ups for the HTML-to-Markdown converter that leave its output unchanged:
// every piece here reproduces, on the converter's own extension points, what
// the library does generically — a single-pass text escape, a rule lookup
// indexed by tag name, and a white-space collapse that skips no-op DOM writes.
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

function removeNode(node: Node): Node {
  const next = node.nextSibling || node.parentNode!;
  node.parentNode!.removeChild(node);
  return next;
}

/**
 * Collapses white space under `element` exactly as the converter would before
 * converting (same walk, same visits on the way up, comments removed), but
 * writes a text node only when its text changes.
 */
export function collapseWhitespace(element: Element): void {
  if (!element.firstChild || element.nodeName === 'PRE') return;
  let prevText: Text | null = null;
  let prevData = ''; // prevText's current text, kept to spare DOM reads
  let keepLeadingWs = false;
  let prev: Node | null = null;
  let node: Node = element.firstChild;
  while (node !== element) {
    const type = node.nodeType;
    let following: Node;
    if (type === 3 || type === 4) {
      const data = (node as Text).data;
      let text = NEEDS_COLLAPSE.test(data) ? data.replace(WS_RUN, ' ') : data;
      if ((!prevText || prevData.endsWith(' ')) && !keepLeadingWs && text.charCodeAt(0) === 0x20) {
        text = text.slice(1);
      }
      if (!text) {
        node = removeNode(node);
        continue;
      }
      if (text !== data) (node as Text).data = text;
      prevText = node as Text;
      prevData = text;
      // a text node has no children and is no pre
      following = node.nextSibling || node.parentNode!;
    } else if (type === 1) {
      const name = node.nodeName;
      if (BLOCK.has(name) || name === 'BR') {
        if (prevText && prevData.endsWith(' ')) prevText.data = prevData = prevData.slice(0, -1);
        prevText = null;
        keepLeadingWs = false;
      } else if (VOID.has(name) || name === 'PRE') {
        prevText = null;
        keepLeadingWs = true;
      } else if (prevText) {
        keepLeadingWs = false;
      }
      following =
        (prev && prev.parentNode === node) || name === 'PRE'
          ? node.nextSibling || node.parentNode!
          : node.firstChild || node.nextSibling || node.parentNode!;
    } else {
      node = removeNode(node);
      continue;
    }
    prev = node;
    node = following;
  }
  if (prevText && prevData.endsWith(' ')) {
    prevText.data = prevData = prevData.slice(0, -1);
    if (!prevData) removeNode(prevText);
  }
}

// ---------------------------------------------------------------------------
// Rule lookup

type Filter = TurndownService.Filter;
interface Rule {
  filter?: Filter;
  replacement?: unknown;
}
interface RuleSet {
  options: TurndownService.Options;
  array: Rule[];
  _keep: Rule[];
  _remove: Rule[];
  blankRule: Rule;
  defaultRule: Rule;
  forNode(node: HTMLElement & { isBlank?: boolean }): Rule;
}

/**
 * Replaces the converter's rule lookup (every rule's filter tried in turn for
 * every node) with a per-tag-name list of the rules that can match, in the
 * same order. String and list filters are settled once per tag name; filter
 * functions stay in the list and run as before, except those named in
 * `functionTags`, which are known to match only the given tag names.
 *
 * `codeRule` and `root`: the converter treats a `code` whose parent is a `pre`
 * as a block; `root()` names the element that merely poses as a `pre` (see
 * `prepareRoot`), so its `code` children stay inline code.
 */
export function indexRules(
  service: TurndownService,
  functionTags: Map<Rule, readonly string[]>,
  codeRule: Rule,
  root: () => Node | null,
): void {
  const rules = service.rules as unknown as RuleSet;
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

  rules.forNode = function forNode(node) {
    if (node.isBlank) return rules.blankRule;
    const name = node.nodeName;
    let list = byName.get(name);
    if (!list) byName.set(name, (list = candidates(name)));
    for (let i = 0; i < list.length; i++) {
      const rule = list[i]!;
      const f = rule.filter;
      if (typeof f === 'string' || Array.isArray(f)) return rule;
      if (typeof f !== 'function') throw new TypeError('`filter` needs to be a string, array, or function');
      if (rule === codeRule && node.parentNode === root()) return rule;
      if (f.call(rule, node, options)) return rule;
    }
    return rules.defaultRule;
  };
}

/**
 * Makes an already collapsed tree acceptable to the converter without further
 * work: a `pre` root is not collapsed again, and the converter's defensive copy
 * of a given element is skipped (the tree is ours and thrown away afterwards).
 */
export function prepareRoot(root: HTMLElement): HTMLElement {
  Object.defineProperty(root, 'nodeName', { value: 'PRE' });
  Object.defineProperty(root, 'cloneNode', { value: () => root });
  return root;
}
