import { afterEach, describe, expect, it } from 'vitest';
import { fileToMarkdown, firstLineTitle, quickItem, stagedItem, utcMinute } from './items';

afterEach(() => localStorage.clear());

describe('inbox items', () => {
  const at = new Date(Date.UTC(2026, 11, 15, 23, 59, 30));

  it('stamps items with the UTC minute', () => {
    expect(utcMinute(at)).toBe('2026-12-15 23:59');
    expect(quickItem('x'.repeat(50), at)).toMatchObject({ title: 'x'.repeat(40), excerpt: 'x'.repeat(50), source: 'manual', status: 'pending', createdAt: '2026-12-15 23:59' });
  });

  it.each([
    ['typed title wins, trimmed', { markdown: '# A\n\nbody', title: '  Mine  ', source: 'manual' as const }, 'Mine'],
    ['blank title: Markdown on one line, cut to 40', { markdown: '## Head\n\n' + 'w '.repeat(30), title: ' ', source: 'markdown' as const }, ('## Head ' + 'w '.repeat(30)).slice(0, 40)],
  ])('stage title: %s', (_n, input, title) => {
    expect(stagedItem(input, at)?.title).toBe(title);
  });

  it('keeps the page address only for web material, and nothing when the Markdown is blank', () => {
    expect(stagedItem({ markdown: 'a', title: 't', source: 'web', url: 'https://x.org/' }, at)?.url).toBe('https://x.org/');
    expect(stagedItem({ markdown: 'a', title: 't', source: 'manual', url: 'https://x.org/' }, at)).not.toHaveProperty('url');
    expect(stagedItem({ markdown: ' \n ', title: 't', source: 'manual' }, at)).toBeNull();
  });

  it.each([
    ['\n\n  first  \nsecond', 'first'],
    [' \n\t\n', 'Long note'],
  ])('long text %j is titled %j', (text, title) => {
    localStorage.setItem('veskora-locale', 'en');
    expect(firstLineTitle(text)).toBe(title);
  });

  it.each([
    ['notes', 'x', { ok: false, error: 'Only .md / .txt / .html files are supported' }],
    ['letter.docx', 'x', { ok: false, error: 'Only .md / .txt / .html files are supported' }],
    ['a.md.docx', 'x', { ok: false, error: 'Only .md / .txt / .html files are supported' }],
    ['empty.html', '<p> </p>', { ok: false, error: 'File is empty' }],
    ['Plan.Markdown', '# x', { ok: true, markdown: '# x', title: 'Plan' }],
    ['v1.2.TXT', 'a\r\n\r\n b ', { ok: true, markdown: 'a\n\nb', title: 'v1.2' }],
    ['page.htm', '<b>bold</b>', { ok: true, markdown: '**bold**', title: 'page' }],
    ['clip.html', '<table><tr><td onclick="x()">c</td></tr></table><iframe srcdoc="<script>x()</script>"></iframe><script>x()</script>', { ok: true, markdown: '<table><tbody><tr><td>c</td></tr></tbody></table>', title: 'clip' }],
  ])('file %s', (name, text, result) => {
    localStorage.setItem('veskora-locale', 'en');
    expect(fileToMarkdown(name, text)).toEqual(result);
  });
});
