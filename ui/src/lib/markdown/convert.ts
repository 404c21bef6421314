import TurndownService from 'turndown';
import { highlightedCodeBlock, strikethrough, tables, taskListItems } from 'turndown-plugin-gfm';
import { Marked } from 'marked';

// One converter for the page's lifetime: several screens convert on every save.
let converter: TurndownService | null = null;

function createConverter(): TurndownService {
  const service = new TurndownService({
    headingStyle: 'atx',
    codeBlockStyle: 'fenced',
    fence: '```',
    bulletListMarker: '-',
    emDelimiter: '*',
    strongDelimiter: '**',
    linkStyle: 'inlined',
    hr: '* * *',
    br: '  ',
  });
  service.use([highlightedCodeBlock, strikethrough, tables, taskListItems]);
  // The table rules read `rows[0]` unguarded, so a table without rows (common in
  // scraped pages) would throw and reduce the whole body to tag-stripped text.
  // Keep such a table as HTML, like any other table without a heading row.
  service.addRule('tableWithoutRows', {
    filter: (node) => node.nodeName === 'TABLE' && (node as HTMLTableElement).rows.length === 0,
    replacement: (_content, node) => '\n\n' + (node as HTMLElement).outerHTML + '\n\n',
  });
  return service;
}

const TAG = /<[^>]+>/g;

/** Editor HTML to the stored Markdown dialect; never throws. */
export function htmlToMarkdown(html: string | null | undefined): string {
  if (!html) return '';
  try {
    converter ??= createConverter();
    return converter.turndown(html);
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
