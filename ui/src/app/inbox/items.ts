import { tr } from '../../lib/i18n';
import { htmlToMarkdown, markdownToHtml, markdownToPlainText, sanitizeHtml } from '../../lib/markdown';
import { genId } from '../../lib/store/db';
import type { InboxItem } from '../../lib/store/types';

export const TITLE_MAX = 40;
/** A hero text longer than this (trimmed) suggests the long-form editor. */
export const LONG_TEXT_HINT = 160;

/** "YYYY-MM-DD HH:MM" in UTC. */
export function utcMinute(now: Date = new Date()): string {
  return now.toISOString().slice(0, 16).replace('T', ' ');
}

/** An item from a typed idea: the raw text is both title (cut) and excerpt. */
export function quickItem(text: string, now: Date = new Date()): InboxItem {
  return { id: genId('i'), title: text.slice(0, TITLE_MAX), excerpt: text, source: 'manual', status: 'pending', createdAt: utcMinute(now) };
}

export interface StagedCollect {
  markdown: string;
  title: string;
  source: 'manual' | 'web' | 'markdown';
  url?: string;
}

/** The title of stage material: the typed one, else the Markdown on one line. */
export function stageTitle(typed: string, markdown: string): string {
  return (typed.trim() || markdown.replace(/\s+/g, ' ')).slice(0, TITLE_MAX);
}

/** An item from the edit stage; null when there is nothing to keep. */
export function stagedItem({ markdown, title, source, url }: StagedCollect, now: Date = new Date()): InboxItem | null {
  const excerpt = markdownToPlainText(markdown);
  if (!excerpt.trim() && !markdown.trim()) return null;
  const item: InboxItem = {
    id: genId('i'),
    title: stageTitle(title, markdown),
    excerpt,
    mdContent: markdown,
    source,
    status: 'pending',
    createdAt: utcMinute(now),
  };
  if (source === 'web' && url) item.url = url;
  return item;
}

/** Long text moved to the stage is titled by its first non-blank line. */
export function firstLineTitle(text: string): string {
  const line = text.split('\n').find((l) => l.trim() !== '');
  return line ? line.trim().slice(0, TITLE_MAX) : tr('capture.stage.defaultTitle');
}

export const FILE_ACCEPT = '.md,.markdown,.txt,.html,.htm';

export type FileReadResult = { ok: true; markdown: string; title: string } | { ok: false; error: string };

/** A dropped or chosen text file as Markdown, by its extension in any letter case. */
export function fileToMarkdown(name: string, text: string): FileReadResult {
  const dot = name.lastIndexOf('.');
  const ext = dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
  let markdown: string;
  if (ext === 'md' || ext === 'markdown') markdown = text;
  // a file from anywhere: its scripts and handlers never reach the stored Markdown
  else if (ext === 'html' || ext === 'htm') markdown = htmlToMarkdown(sanitizeHtml(text));
  else if (ext === 'txt')
    markdown = text
      .split('\n')
      .map((l) => l.trim())
      .filter((l) => l !== '')
      .join('\n\n');
  else return { ok: false, error: tr('capture.file.unsupported') };
  if (!markdown.trim()) return { ok: false, error: tr('capture.file.emptyContent') };
  return { ok: true, markdown, title: name.replace(/\.(md|markdown|txt|html|htm)$/i, '') };
}

/** An item's body for an editor: stored HTML as it is, Markdown rendered; sanitised either way. */
export function itemBodyHtml(item: Pick<InboxItem, 'mdContent' | 'excerpt'>, looksHtml: (s: string) => boolean): string {
  const body = item.mdContent || item.excerpt || '';
  return sanitizeHtml(looksHtml(body) ? body : markdownToHtml(body));
}

/** The title in the deletion toast. */
export function shortTitle(title: string): string {
  return title.length > 12 ? title.slice(0, 12) + '…' : title;
}
