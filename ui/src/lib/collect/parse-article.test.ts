import { Readability } from '@mozilla/readability';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  absolutizeHtmlImageSources,
  absolutizeImageElements,
  cleanArticleHtml,
  parseArticleFromHtml,
  parsedArticleToPlainText,
  prepareArticleHtml,
  resolveAgainstBase,
} from './parse-article';
import { articlePage } from './test-pages';

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe('resolveAgainstBase', () => {
  const base = 'https://site.org/a/b.html';
  it.each([
    ['', ''],
    ['x.png', 'https://site.org/a/x.png'],
    ['../x.png', 'https://site.org/x.png'],
    ['/x.png', 'https://site.org/x.png'],
    ['//cdn.org/x.png', 'https://cdn.org/x.png'],
    ['HTTP://other.org/x.png', 'HTTP://other.org/x.png'],
    ['data:image/gif;base64,R0lGOD', 'data:image/gif;base64,R0lGOD'],
    ['blob:https://site.org/1-2', 'blob:https://site.org/1-2'],
    ['?q=1', 'https://site.org/a/b.html?q=1'],
  ])('%j → %j', (address, expected) => {
    expect(resolveAgainstBase(address, base)).toBe(expected);
  });

  it('takes the protocol of a plain-HTTP base for protocol-relative addresses', () => {
    expect(resolveAgainstBase('//cdn.org/x', 'http://site.org/')).toBe('http://cdn.org/x');
  });

  it.each(['', 'not a url'])('leaves the address unchanged when the base %j fails', (base) => {
    expect(resolveAgainstBase('x.png', base)).toBe('x.png');
  });
});

describe('absolutizeHtmlImageSources', () => {
  const base = 'https://site.org/post/1';
  it.each([
    ['plain src', '<img src="a.png">', '<img src="https://site.org/post/a.png">'],
    ['single quotes and blanks', "<IMG alt=x SRC = 'a.png'>", "<IMG alt=x SRC = 'https://site.org/post/a.png'>"],
    ['lazy attribute first', '<img data-src="/l.png" src="p.gif">', '<img data-src="https://site.org/l.png" src="p.gif">'],
    ['protocol relative', '<img src="//cdn.org/a.png">', '<img src="https://cdn.org/a.png">'],
    ['data URL untouched', '<img src="data:image/png;base64,AA==">', '<img src="data:image/png;base64,AA==">'],
    ['absolute untouched', '<img src="http://x.org/a.png" data-src="b.png">', '<img src="http://x.org/a.png" data-src="b.png">'],
    ['src inside another value is not an attribute', '<img alt="src=\'a.png\'" src="b.png">', '<img alt="src=\'a.png\'" src="https://site.org/post/b.png">'],
    ['unquoted value skipped', '<img src=a.png data-src="b.png">', '<img src=a.png data-src="https://site.org/post/b.png">'],
    ['srcset is no src', '<img srcset="a.png 2x">', '<img srcset="a.png 2x">'],
    ['only img tags', '<a src="x.png"><image src="y.png"></a>', '<a src="x.png"><image src="y.png"></a>'],
    ['every tag, rest byte for byte', '<p>a</p>\n<img src="1.png"  >\t<img\nsrc="2.png"/>', '<p>a</p>\n<img src="https://site.org/post/1.png"  >\t<img\nsrc="https://site.org/post/2.png"/>'],
  ])('%s', (_name, html, expected) => {
    expect(absolutizeHtmlImageSources(html, base)).toBe(expected);
  });

  it.each(['', '/relative/base'])('keeps the page when the base %j is unusable', (badBase) => {
    expect(absolutizeHtmlImageSources('<img src="a.png">', badBase)).toBe('<img src="a.png">');
  });
});

describe('prepareArticleHtml', () => {
  it('puts the base right after a head tag with attributes, removing every other base', () => {
    const html = '<html><HEAD lang="en" data-x="1"><BASE href="http://evil.org/"><title>t</title><base target=_top></head><body></body></html>';
    expect(prepareArticleHtml(html, 'https://site.org/a?b="c"')).toBe(
      '<html><HEAD lang="en" data-x="1"><base href="https://site.org/a?b=&quot;c&quot;"><title>t</title></head><body></body></html>',
    );
  });

  it('puts a head in front when the page has none, not mistaking header for head', () => {
    expect(prepareArticleHtml('<header>h</header><p>x</p>', 'https://s.org/')).toBe(
      '<head><base href="https://s.org/"></head><header>h</header><p>x</p>',
    );
  });
});

describe('cleanArticleHtml', () => {
  const base = 'https://site.org/a/';
  it.each([
    ['drops non-content elements', '<p>a</p><style>x</style><script>x()</script><noscript>n</noscript><template>t</template><iframe src="x"></iframe><object></object><embed><link rel="x"><meta name="x"><title>t</title>', '<p>a</p>'],
    ['unwraps nested divs in order', '<div><p>1</p><div><p>2</p></div><p>3</p></div>', '<p>1</p><p>2</p><p>3</p>'],
    ['wraps loose body text', 'one<p>two</p>  <div>three</div>', '<p>one</p><p>two</p>  <p>three</p>'],
    ['opens links in a new tab safely', '<a href="https://x.org/" target="_blank">x</a>', '<a href="https://x.org/" target="_blank" rel="noopener noreferrer">x</a>'],
    ['rewrites srcset entries', '<img src="a.png" srcset="a.png 1x,  b.png 2x, //c.org/c.png">', '<img src="https://site.org/a/a.png" srcset="https://site.org/a/a.png 1x, https://site.org/a/b.png 2x, https://c.org/c.png" loading="lazy" referrerpolicy="no-referrer">'],
    ['promotes lazy attributes and drops them', '<img data-original="o.png" data-src="" data-lazy-srcset="l.png 2x" data-lazy-src="z.png">', '<img src="https://site.org/a/o.png" srcset="https://site.org/a/l.png 2x" loading="lazy" referrerpolicy="no-referrer">'],
    ['keeps a real src over a lazy one', '<img src="r.png" data-src="l.png">', '<img src="https://site.org/a/r.png" loading="lazy" referrerpolicy="no-referrer">'],
  ])('%s', (_name, content, expected) => {
    expect(cleanArticleHtml(content, base).html).toBe(expected);
  });

  it('lists the images that have a src, absolute and in order', () => {
    const { images } = cleanArticleHtml('<img src="1.png"><p><img alt="none"><img data-src="/2.png"></p>', base);
    expect(images).toEqual(['https://site.org/a/1.png', 'https://site.org/2.png']);
  });

  it.each([
    ['event handler', '<img src="a.png" onerror="alert(1)">', /onerror/],
    ['script URL in a link', '<a href="javascript:alert(1)">x</a>', /javascript:/],
    ['script URL smuggled through a lazy attribute', '<img data-src="javascript:alert(1)">', /javascript:/],
    ['svg with script', '<svg><script>alert(1)</script></svg>', /script/],
  ])('removes %s', (_name, content, forbidden) => {
    const cleaned = cleanArticleHtml(content, base);
    expect(cleaned.html).not.toMatch(forbidden);
    expect(cleaned.images.join(' ')).not.toMatch(/javascript:/);
  });
});

describe('absolutizeImageElements', () => {
  it('resolves scheme-less images against the base', () => {
    expect(absolutizeImageElements('<p><img src="x.png"><img src="//c.org/y.png"></p>', 'https://s.org/d/')).toBe(
      '<p><img src="https://s.org/d/x.png"><img src="https://c.org/y.png"></p>',
    );
  });

  it.each([
    ['already absolute', '<P><IMG SRC="https://s.org/x.png" ></P>'],
    ['data address', '<img src="data:image/png;base64,AA==" alt=x>'],
    ['empty src', '<img src="">'],
  ])('gives the text back untouched when nothing changed (%s)', (_name, html) => {
    expect(absolutizeImageElements(html, 'https://s.org/')).toBe(html);
  });
});

describe('parseArticleFromHtml', () => {
  it('extracts an article with images made absolute and declared lead image', async () => {
    const page = articlePage({
      head: '<meta name="description" content=" About memory "><meta property="og:image" content="/lead.jpg"><base href="https://wrong.org/">',
      body: '<p><img src="pics/one.png" alt="one"><img data-src="/two.png"></p>',
    });
    const article = await parseArticleFromHtml(page, 'https://www.blog.org/posts/7');
    expect(article.title).toBe('Remembering things');
    expect(article.finalUrl).toBe('https://www.blog.org/posts/7');
    expect(article.domain).toBe('blog.org');
    expect(article.images).toEqual(['https://www.blog.org/posts/pics/one.png', 'https://www.blog.org/two.png']);
    expect(article.leadImageUrl).toBe('https://www.blog.org/lead.jpg');
    expect(article.html).toContain('Spaced repetition');
    expect(article.html).not.toContain('<div');
    expect(article.html).not.toContain('data-src');
    expect(article.excerpt).toBe('About memory');
  });

  it('falls back to the first article image for the lead image', async () => {
    const article = await parseArticleFromHtml(articlePage({ body: '<img src="a.png">' }), 'https://news.blog.org/x/');
    expect(article.leadImageUrl).toBe('https://news.blog.org/x/a.png');
    expect(article.domain).toBe('news.blog.org');
  });

  it('keeps hostile markup out of the article', async () => {
    const page = articlePage({
      body: '<p onclick="steal()">click <a href="javascript:steal()">me</a><img src="x.png" onerror="steal()"></p><script>steal()</script>',
    });
    const article = await parseArticleFromHtml(page, 'https://s.org/');
    expect(article.html).not.toMatch(/steal|onclick|onerror/);
  });

  it('names the extractor failure', async () => {
    localStorage.setItem('veskora-locale', 'en');
    const { tr } = await import('../i18n');
    vi.spyOn(Readability.prototype, 'parse').mockImplementation(() => {
      throw new Error('boom');
    });
    await expect(parseArticleFromHtml(articlePage(), 'https://s.org/')).rejects.toThrow(`${tr('parse.failed')}: boom`);
  });
});

describe('parsedArticleToPlainText', () => {
  it('gives title and text without images or local addresses', () => {
    const text = parsedArticleToPlainText({
      title: 'T',
      html: '<p>a <img src="http://localhost:5173/x.png"> b</p><p>see http://localhost:8787/y here</p><ul><li>c</li></ul>',
      excerpt: '',
      leadImageUrl: '',
      domain: '',
      finalUrl: '',
      images: [],
    });
    expect(text).toBe('T\n\na b\nsee here\nc');
  });
});
