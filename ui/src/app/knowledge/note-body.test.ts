import { beforeEach, describe, expect, it } from 'vitest';
import { applyLocale } from '../../lib/i18n';
import { noteBodyForEditor, renderNoteBody, renderSourcePreview, resolveNoteImage } from './note-body';

const HOSTILE = [
  '<p>kept text</p>',
  '<img src="x" onerror="window.__pwned=1">',
  '<a href="javascript:window.__pwned=1">link</a>',
  '<svg onload="window.__pwned=1"><circle r="4"></circle></svg>',
  '<iframe srcdoc="<script>parent.__pwned=1</script>"></iframe>',
  '<style>body{display:none}</style>',
  '<div style="position:fixed;inset:0" class="detail-overlay open" id="root">cover</div>',
  '<form action="https://evil.test"><button>go</button></form>',
  '<script>window.__pwned=1</script>',
].join('');

function parse(html: string): HTMLElement {
  const box = document.createElement('div');
  box.innerHTML = html;
  return box;
}

describe('renderNoteBody', () => {
  beforeEach(() => applyLocale('zh'));

  it('removes every way a note could run code or take over the page', () => {
    const box = parse(renderNoteBody(HOSTILE));
    expect(box.textContent).toContain('kept text');
    expect(box.querySelector('script, style, svg, iframe, form, button, [onerror], [onload], [style], [id]')).toBeNull();
    expect(box.querySelector('a')!.getAttribute('href')).toBeNull();
    expect(box.querySelector('div')!.getAttribute('class')).toBeNull();
    expect(box.querySelector('img')).toBeNull();
  });

  it.each([
    ['relative, with a source', '![logo](img/a.png)', 'https://ex.test/post/1', { src: 'https://ex.test/post/img/a.png' }],
    ['protocol-relative', '<p><img src="//cdn.test/a.png" alt="a"></p>', 'http://ex.test/', { src: 'http://cdn.test/a.png' }],
    ['absolute stays', '![x](https://img.test/a.png)', undefined, { src: 'https://img.test/a.png' }],
    ['relative, no source', '![logo](a.png)', undefined, { text: '[图片：logo]' }],
    ['no alt, no source', '<p><img src="/a.png"></p>', undefined, { text: '[图片：图片]' }],
    ['unusable source', '![logo](a.png)', 'not a url', { text: '[图片：logo]' }],
    ['source of another scheme', '![logo](a.png)', 'file:///home/me/', { text: '[图片：logo]' }],
    ['script address', '<p><img src="javascript:alert(1)" alt="x"></p>', 'https://ex.test/', { text: '[图片：x]' }],
  ])('image %s', (_name, content, sourceUrl, want) => {
    const box = parse(renderNoteBody(content, sourceUrl));
    if ('src' in want) expect(box.querySelector('img')!.getAttribute('src')).toBe(want.src);
    else {
      expect(box.querySelector('img')).toBeNull();
      expect(box.querySelector('.sanitized-img-note')!.textContent).toBe(want.text);
    }
  });

  it('writes the image text in the active language', () => {
    applyLocale('en');
    expect(parse(renderNoteBody('![](a.png)')).textContent!.trim()).toBe('[Image：Image]');
  });

  it('keeps the language of a code block and its links open outside the app', () => {
    const box = parse(renderNoteBody('```js\nlet a\n```\n\n[site](https://ex.test)'));
    expect(box.querySelector('code')!.className).toBe('language-js');
    expect(box.querySelector('a')!.getAttribute('target')).toBe('_blank');
  });
});

describe('noteBodyForEditor', () => {
  it('resolves what it can and drops no image', () => {
    const box = parse(noteBodyForEditor('![a](a.png)\n\n![b](https://x.test/b.png)', undefined));
    expect([...box.querySelectorAll('img')].map((i) => i.getAttribute('src'))).toEqual(['a.png', 'https://x.test/b.png']);
  });
});

describe('resolveNoteImage', () => {
  it('leaves data addresses alone', () => {
    expect(resolveNoteImage('data:image/png;base64,AAAA', undefined)).toBe('data:image/png;base64,AAAA');
  });
});

describe('renderSourcePreview', () => {
  const labels = { copy: 'Copy', insert: 'Insert' };
  it('offers each block of four or more characters once, outermost first', () => {
    const md = ['## Heading', '', 'abc', '', 'A paragraph.', '', '- item one', '- two', '', '> quoted line', '', '```', 'code here', '```'].join('\n');
    const { body, texts } = renderSourcePreview(md, undefined, labels);
    const html = body.innerHTML;
    expect(texts).toEqual(['Heading', 'A paragraph.', 'item one', 'quoted line', 'code here']);
    const box = parse(html);
    expect(box.querySelectorAll('.card-src-para')).toHaveLength(5);
    // list items stay the list's children
    expect(box.querySelector('ul > li.card-src-para .card-src-actions')).not.toBeNull();
    expect(box.querySelector('ul > div')).toBeNull();
    const first = box.querySelector('[data-block="0"]')!;
    expect([...first.querySelectorAll('button')].map((b) => b.textContent)).toEqual(['⧉ Copy', '＋ Insert']);
  });

  it('is as safe as the view', () => {
    const box = parse(renderSourcePreview(HOSTILE, undefined, labels).body.innerHTML);
    expect(box.querySelector('script, style, svg, iframe, form, [onerror], [onload], [style]')).toBeNull();
    expect(box.querySelectorAll('button')).toHaveLength(2);
  });
});
