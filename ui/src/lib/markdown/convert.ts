import TurndownService from 'turndown';
import { highlightedCodeBlock, strikethrough, tables, taskListItems } from 'turndown-plugin-gfm';
import { Marked } from 'marked';
import { collapseWhitespace, escapeMarkdown, TreeConverter } from './fast-turndown';

// One converter for the page's lifetime: several screens convert on every save.
let converter: TreeConverter | null = null;

const OPTIONS: TurndownService.Options = {
  headingStyle: 'atx',
  codeBlockStyle: 'fenced',
  fence: '```',
  bulletListMarker: '-',
  emDelimiter: '*',
  strongDelimiter: '**',
  linkStyle: 'inlined',
  hr: '* * *',
  br: '  ',
};

type Rule = TurndownService.Rule;

/**
 * The converter with the stored dialect's settings and rules. `ruleTags`, when
 * given, collects the tag names each filter function is known to match.
 */
export function configureConverter(ruleTags?: Map<Rule, readonly string[]>): TurndownService {
  const service = new TurndownService(OPTIONS);
  if (ruleTags) {
    const { addRule, keep } = TurndownService.prototype;
    // The plugin's rules are reachable only as they are added.
    const PLUGIN_TAGS: Record<string, readonly string[]> = { table: ['TABLE'], highlightedCodeBlock: ['DIV'] };
    service.addRule = function (key, rule) {
      if (PLUGIN_TAGS[key]) ruleTags.set(rule, PLUGIN_TAGS[key]);
      return addRule.call(this, key, rule);
    };
    service.keep = function (filter) {
      keep.call(this, filter);
      // the table plugin keeps every table it does not convert, and nothing else
      ruleTags.set((this.rules as unknown as { _keep: Rule[] })._keep[0]!, ['TABLE']);
      return this;
    };
  }
  service.use([highlightedCodeBlock, strikethrough, tables, taskListItems]);
  Reflect.deleteProperty(service, 'addRule');
  Reflect.deleteProperty(service, 'keep');
  // The table rules read `rows[0]` unguarded, so a table without rows (common in
  // scraped pages) would throw and reduce the whole body to tag-stripped text.
  // Keep such a table as HTML, like any other table without a heading row.
  const tableWithoutRows: Rule = {
    filter: (node) => node.nodeName === 'TABLE' && (node as HTMLTableElement).rows.length === 0,
    replacement: (_content, node) => '\n\n' + (node as HTMLElement).outerHTML + '\n\n',
  };
  service.addRule('tableWithoutRows', tableWithoutRows);
  ruleTags?.set(tableWithoutRows, ['TABLE']);
  return service;
}

function createConverter(): TreeConverter {
  const ruleTags = new Map<Rule, readonly string[]>();
  const service = configureConverter(ruleTags);
  const standard = service.options as unknown as { rules: Record<string, Rule> };
  const { indentedCodeBlock, fencedCodeBlock, inlineLink, referenceLink, code } = standard.rules;
  ruleTags.set(indentedCodeBlock!, ['PRE']).set(fencedCodeBlock!, ['PRE']);
  ruleTags.set(inlineLink!, ['A']).set(referenceLink!, ['A']).set(code!, ['CODE']);
  service.escape = escapeMarkdown;
  return new TreeConverter(service, ruleTags);
}

let parser: DOMParser | null = null;

/** The input parsed as the converter parses a string, white space collapsed. */
function parseForConverter(html: string): HTMLElement {
  parser ??= new DOMParser();
  const doc = parser.parseFromString('<x-turndown id="turndown-root">' + html + '</x-turndown>', 'text/html');
  const root = doc.getElementById('turndown-root')!;
  collapseWhitespace(root);
  return root;
}

const TAG = /<[^>]+>/g;

/** Editor HTML to the stored Markdown dialect; never throws. */
export function htmlToMarkdown(html: string | null | undefined): string {
  if (!html) return '';
  try {
    converter ??= createConverter();
    return converter.convert(parseForConverter(html));
  } catch {
    return html.replace(TAG, '');
  }
}

// marked keeps no state between calls beyond its options.
const renderer = new Marked({ gfm: true, breaks: false, async: false });

/** Stored Markdown to HTML (GFM, raw HTML passed through); never throws. */
export function markdownToHtml(markdown: string | null | undefined): string {
  if (!markdown) return '';
  try {
    return renderer.parse(markdown, { async: false }) as string;
  } catch {
    return markdown;
  }
}
