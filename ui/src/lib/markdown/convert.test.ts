import { describe, expect, it, vi } from 'vitest';
import { htmlToMarkdown, markdownToHtml } from './convert';

// Compares two HTML texts as trees: white-space-only text between elements is
// layout, not content (except inside pre).
function normalize(html: string): string {
  const box = document.createElement('template');
  box.innerHTML = html;
  const walk = (node: Node) => {
    for (const child of Array.from(node.childNodes)) {
      if (child.nodeType === Node.COMMENT_NODE) child.remove();
      else if (child.nodeType === Node.TEXT_NODE) {
        if (!child.textContent!.trim() && !child.parentElement?.closest('pre')) child.remove();
      } else walk(child);
    }
  };
  walk(box.content);
  return box.innerHTML;
}

describe('htmlToMarkdown dialect', () => {
  it.each([
    ['paragraphs', '<p>a</p><p>b</p>', 'a\n\nb'],
    ['heading', '<h2>T</h2>', '## T'],
    ['bullet', '<ul><li>x</li></ul>', '-   x'],
    ['ordered with start', '<ol start="9"><li>a</li><li>b</li></ol>', '9.  a\n10.  b'],
    ['rule', '<hr>', '* * *'],
    ['strike', '<del>x</del> <s>y</s> <strike>z</strike>', '~x~ ~y~ ~z~'],
    ['emphasis', '<em>a</em> <i>b</i> <strong>c</strong> <b>d</b>', '*a* *b* **c** **d**'],
    ['blank emphasis writes nothing', '<p>a<em> </em>b</p>', 'a b'],
    ['line break', '<p>a<br>b</p>', 'a  \nb'],
    ['inline code with backticks', '<code>a`b</code>', '``a`b``'],
    ['inline code starting with a backtick', '<code>`x</code>', '`` `x ``'],
    ['inline code with line feed', '<code>a\nb</code>', '`a b`'],
    ['link with title', '<a href="http://x/" title="T">l</a>', '[l](http://x/ "T")'],
    ['image with title', '<img src="a.png" alt="A" title="t">', '![A](a.png "t")'],
    ['image without src', '<p>a<img alt="A">b</p>', 'ab'],
    ['quote', '<blockquote><p>q</p></blockquote>', '> q'],
    ['task items', '<ul><li><input type="checkbox" checked>a</li><li><input type="checkbox">b</li></ul>', '-   [x] a\n-   [ ] b'],
    ['fence with language', '<pre><code class="language-ts">let a;\n</code></pre>', '```ts\nlet a;\n```'],
    ['fence longer than a backtick run', '<pre><code>x\n````\n</code></pre>', '`````\nx\n````\n`````'],
    ['highlighted div', '<div class="highlight highlight-source-python"><pre>x = 1</pre></div>', '```python\nx = 1\n```'],
    ['header table', '<table><tr><th>a</th><th align="RIGHT">b</th></tr><tr><td>1</td><td>2</td></tr></table>', '| a | b |\n| --- | --: |\n| 1 | 2 |'],
    ['table kept as HTML', '<table><tbody><tr><td>1</td></tr></tbody></table>', '<table><tbody><tr><td>1</td></tr></tbody></table>'],
    ['escapes', '<p>*a* _b_ [c] `d` \\</p><p># h</p><p>1. x</p><p>- y</p><p>&gt; z</p>', '\\*a\\* \\_b\\_ \\[c\\] \\`d\\` \\\\\n\n\\# h\n\n1\\. x\n\n\\- y\n\n\\> z'],
    ['collapsed white space', '<p>a   \n  b</p>', 'a b'],
  ])('%s', (_name, html, markdown) => {
    expect(htmlToMarkdown(html)).toBe(markdown);
  });

  it.each([
    ['empty', ''],
    ['null', null],
    ['undefined', undefined],
  ])('%s input gives the empty string', (_name, input) => {
    expect(htmlToMarkdown(input)).toBe('');
    expect(markdownToHtml(input)).toBe('');
  });

  it('keeps a table without rows as HTML instead of failing the whole body', () => {
    expect(htmlToMarkdown('<table></table><p>after <b>bold</b></p>')).toBe('<table></table>\n\nafter **bold**');
  });
});

describe('markdownToHtml reading', () => {
  it.each([
    ['single tilde', '~x~', '<p><del>x</del></p>'],
    ['double tilde', '~~x~~', '<p><del>x</del></p>'],
    ['no heading id', '# T', '<h1>T</h1>'],
    ['single line feeds stay in the paragraph', 'a\nb', '<p>a\nb</p>'],
    ['raw HTML passes', '<span class="k">x</span>', '<p><span class="k">x</span></p>'],
    ['autolink', 'see https://x.org/a', '<p>see <a href="https://x.org/a">https://x.org/a</a></p>'],
    ['fence language', '```py\nx\n```', '<pre><code class="language-py">x\n</code></pre>'],
    ['disabled task box', '- [ ] a', '<ul><li><input disabled="" type="checkbox"> a</li></ul>'],
  ])('%s', (_name, markdown, html) => {
    expect(normalize(markdownToHtml(markdown))).toBe(normalize(html));
  });
});

// Everything the converter writes must read back as the same document.
describe('round trip HTML → Markdown → HTML', () => {
  it.each([
    ['headings', '<h1>One</h1><h3>Three</h3><h6>Six</h6>'],
    ['paragraph with inline marks', '<p>a <em>b</em> <strong>c</strong> <code>d</code> <del>e</del></p>'],
    ['bullet list', '<ul><li>a</li><li>b</li></ul>'],
    ['ordered list with start', '<ol start="3"><li>a</li><li>b</li></ol>'],
    ['nested lists', '<ul><li>a<ol><li>b<ul><li>c</li></ul></li></ol></li><li>d</li></ul>'],
    ['ten-item ordered list with nested item', '<ol>' + Array.from({ length: 10 }, (_, i) => `<li>n${i}</li>`).join('') + '<li>x<ul><li>y</li></ul></li></ol>'],
    ['fence with language', '<pre><code class="language-rust">fn main() {}\n</code></pre>'],
    ['fence around backtick runs', '<pre><code class="language-md">```\ncode\n````\n</code></pre>'],
    ['inline backtick runs', '<p><code>a``b</code> <code>`c`</code></p>'],
    ['table with aligned heading row', '<table><thead><tr><th align="left">a</th><th align="center">b</th><th align="right">c</th><th>d</th></tr></thead><tbody><tr><td align="left">1</td><td align="center">2</td><td align="right">3</td><td>4</td></tr></tbody></table>'],
    ['table without heading row', '<table><tbody><tr><td>1</td><td>2</td></tr><tr><td>3</td><td>4</td></tr></tbody></table>'],
    ['task list', '<ul><li><input checked="" disabled="" type="checkbox"> done</li><li><input disabled="" type="checkbox"> todo</li></ul>'],
    ['link with title', '<p><a href="https://x.org/a?b=1&amp;c=2" title="T &quot;q&quot;">link</a></p>'],
    ['link with parentheses in href', '<p><a href="https://x.org/a_(b)">w</a></p>'],
    ['image', '<p><img src="https://x.org/i.png" alt="alt [1]" title="t"></p>'],
    ['block quote', '<blockquote><p>q1</p><blockquote><p>q2</p></blockquote></blockquote>'],
    ['rule and break', '<p>a<br>b</p><hr><p>c</p>'],
    ['markdown-looking text', '<p>*not* _emph_ [x](y) 1. 2 # h</p>'],
  ])('%s', (_name, html) => {
    const markdown = htmlToMarkdown(html);
    expect(normalize(markdownToHtml(markdown))).toBe(normalize(html));
    // and a second pass writes the same Markdown again
    expect(htmlToMarkdown(markdownToHtml(markdown))).toBe(markdown);
  });
});

describe('failure fallbacks', () => {
  it('a failing conversion gives the input without tags, references kept', async () => {
    const { TreeConverter } = await import('./fast-turndown');
    const spy = vi.spyOn(TreeConverter.prototype, 'convert').mockImplementation(() => {
      throw new Error('boom');
    });
    try {
      expect(htmlToMarkdown('<p class="x">a &amp; <b>b</b></p>\n<br/>c')).toBe('a &amp; b\nc');
    } finally {
      spy.mockRestore();
    }
  });
});
