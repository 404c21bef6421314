import { afterEach, describe, expect, it } from 'vitest';
import { absolutizeMarkdownImages, looksLikeHtml, markdownToPlainText } from './text';

function useLocale(locale: 'zh' | 'en') {
  localStorage.setItem('veskora-locale', locale);
}
afterEach(() => localStorage.clear());

describe('markdownToPlainText', () => {
  it.each([
    ['heading, bold and underscore emphasis', '# Title\n\n**bold** and _it_', 'Title bold and it'],
    ['snake_case loses its underscores', 'a snake_case_word', 'a snakecaseword'],
    ['link keeps its text', 'see [doc](http://x/(y) now', 'see doc now'],
    ['quote marker', '> quoted\n>\tline', 'quoted line'],
    ['double underscore across lines', '__a\nb__', 'a b'],
    ['single emphasis stays within a line', '*a\nb*', '*a b*'],
    ['code spans', 'run `npm ci` or ```x```', 'run npm ci or x'],
    ['bullets and numbers', '- a\n  * b\n+ c\n1. d\n 22. e', 'a b c d e'],
    ['table alignment row', '| a | b |\n| :-- | --: |\n| 1 | 2 |', '| a | b | | 1 | 2 |'],
    ['rule line', 'a\n\n  -----  \n\nb', 'a b'],
    ['white space collapsed', '  a \n\n\t b  ', 'a b'],
    ['empty', '', ''],
  ])('%s', (_name, markdown, plain) => {
    useLocale('en');
    expect(markdownToPlainText(markdown)).toBe(plain);
  });

  it.each([
    ['zh', '![](a.png) [doc](u)', '[图片：图片] doc'],
    ['en', '![](a.png) [doc](u)', '[Image：Image] doc'],
    ['en', '![logo](a.png)', '[Image：logo]'],
  ] as const)('image label in %s', (locale, markdown, plain) => {
    useLocale(locale);
    expect(markdownToPlainText(markdown)).toBe(plain);
  });

  it.each([
    ['a table kept as HTML', 'Intro\n\n<table><tbody><tr><td>a &amp; b</td><td>2</td></tr></tbody></table>', 'Intro a & b 2'],
    ['inline tags join their text', 'H<sub>2</sub>O and <span class="x">x</span>y', 'H2O and xy'],
    ['break and image tags part words', 'a<br>b<img src="x.png" alt="">c', 'a b c'],
    ['script and style bodies and comments go', 'a<script>alert(1)</script><style>p{}</style><!-- c -->b', 'a b'],
    ['comparisons are not tags', 'if a < b and c > d, or x<3', 'if a < b and c > d, or x<3'],
    ['escaped markup stays as its text', '&lt;b&gt; is bold', '<b> is bold'],
  ])('raw HTML: %s', (_name, markdown, plain) => {
    useLocale('en');
    expect(markdownToPlainText(markdown)).toBe(plain);
  });

  it('stays fast on long blank runs', () => {
    // A line-start pattern that crossed line feeds would rescan the rest of the
    // text from every line; this input would then take minutes.
    const text = '\n \t'.repeat(200_000) + 'x';
    expect(markdownToPlainText(text)).toBe('x');
    // nor may openers without closers rescan the rest of the text
    const open = '<script><!--<style><b '.repeat(50_000) + 'x';
    expect(markdownToPlainText(open)).toContain('x');
  });
});

describe('absolutizeMarkdownImages', () => {
  const base = 'https://site.org/dir/page.html';
  it.each([
    ['relative into the folder', '![a](img/x.png)', '![a](https://site.org/dir/img/x.png)'],
    ['root relative', 'x ![](/i.png) y', 'x ![](https://site.org/i.png) y'],
    ['protocol relative', '![](//cdn.org/i.png)', '![](https://cdn.org/i.png)'],
    ['data address untouched', '![](data:image/png;base64,AAA=)', '![](data:image/png;base64,AAA=)'],
    ['titled image untouched', '![a](x.png "t")', '![a](x.png "t")'],
    ['links untouched', '[a](x.png)', '[a](x.png)'],
    ['several, text kept byte for byte', '*a* ![1](a.png)\n\n![2](../b.png)  ', '*a* ![1](https://site.org/dir/a.png)\n\n![2](https://site.org/b.png)  '],
  ])('%s', (_name, markdown, expected) => {
    expect(absolutizeMarkdownImages(markdown, base)).toBe(expected);
  });

  it.each([['', 'empty base'], ['dir/page', 'relative base'], ['http://[bad', 'unparsable base']])(
    'leaves Markdown alone for base %j (%s)',
    (badBase) => {
      expect(absolutizeMarkdownImages('![](x.png)', badBase)).toBe('![](x.png)');
    },
  );
});

describe('looksLikeHtml', () => {
  it.each([
    ['<P>text</P>', true],
    ['<a href="x">y</a>', true],
    ['x <img src=a>', true],
    ['<h3>t</h3>', true],
    ['<em>', true],
    ['<div', true],
    ['line<br>break', false],
    ['a < b', false],
    ['<abbr>x</abbr>', false],
    ['<header>x</header>', false],
    ['</p>', false],
    ['<b>x</b> <i>y</i>', false],
    ['<p_x>', false],
    ['', false],
  ])('%j → %s', (text, expected) => {
    expect(looksLikeHtml(text)).toBe(expected);
  });

  it('treats a missing text as empty', () => {
    expect(looksLikeHtml(undefined)).toBe(false);
    expect(looksLikeHtml(null)).toBe(false);
  });
});
