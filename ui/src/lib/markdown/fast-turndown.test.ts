import { describe, expect, it } from 'vitest';
import TurndownService from 'turndown';
import { configureConverter, htmlToMarkdown } from './convert';
import { escapeMarkdown } from './fast-turndown';

// The speed-ups must not change a single character of the output: everything
// here is compared against the library's own code paths.

const libraryEscape = (text: string) => TurndownService.prototype.escape.call(null, text);

function rng(seed: number) {
  let s = seed >>> 0;
  return () => (s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32;
}

describe('single-pass escape', () => {
  it.each([
    '', 'plain', '\\', '\\-x', '*a*', '_b_', '[c]', '`d`', 'a\\b*c_d`e[f]g',
    '-', '- x', '--', 'x - y', '+ x', '+x', '+', '=', '===', '= x', 'a=b',
    '# h', '###### h', '####### h', '#h', '#', '> q', '>', 'a > b',
    '~~~', '~~~ x', '~~', '~x', '1. x', '12. x', '1.x', '1.', '1) x', '123', '1. _x_ [y]',
    ' - x', '\n- x', '*-', '-*', '#_ x', '# _x_', '1. 2. x', '٣. x', '１. x',
  ])('%j', (text) => {
    expect(escapeMarkdown(text)).toBe(libraryEscape(text));
  });

  it('agrees with the library on random runs of the characters that matter', () => {
    const next = rng(7);
    const alphabet = ['\\', '*', '_', '`', '[', ']', '-', '+', ' ', '=', '#', '>', '~', '1', '9', '.', 'a', '\n'];
    for (let i = 0; i < 5000; i++) {
      const text = Array.from({ length: 1 + Math.floor(next() * 8) }, () => alphabet[Math.floor(next() * alphabet.length)]).join('');
      expect(escapeMarkdown(text), JSON.stringify(text)).toBe(libraryEscape(text));
    }
  });
});

// Whole conversions against a converter with the same settings and rules but
// none of the speed-ups (string input, the library's white-space collapse,
// rule lookup and escape).
const reference = configureConverter();
const libraryConvert = (html: string) => reference.turndown(html);

describe('conversion agrees with the library', () => {
  it.each([
    ['spaces around inline marks', '<p> a <b> b </b><i>c </i> d </p>'],
    ['spaces across blocks and breaks', ' x <div> y </div> z <br> w <p>\n\t v \n</p> '],
    ['comments are dropped', '<p>a<!-- c --> b <!-- d --></p><!-- e -->'],
    ['inline and block pre keep their spaces', '<p>a <pre>  b  \n c</pre>  d</p><span>e <pre> f </pre> g</span>'],
    ['void elements protect the following space', '<p>a <img src="x"> b <input> c <wbr> d</p>'],
    ['text only', '   lone   text   '],
    ['empty and blank elements', '<p></p><p> </p><span> </span><a href="x"> </a><div><img src="i"></div><em></em>'],
    ['non-breaking spaces at edges', '<p>a<b>\u00a0b\u00a0</b>c <i> \u00a0 </i> d</p>'],
    ['code at the top level and in pre', '<code> a `b` </code><pre><code>x</code></pre><pre><code>y</code> z</pre><pre>p <code>q</code></pre>'],
    ['lone top-level code', '<code> a\nb </code>'],
    ['code with a sibling in pre', '<pre><code class="language-js">a</code><code>b</code></pre>'],
    ['code elsewhere', '<p><code>a</code> <code>``</code></p><div><code>c</code></div>'],
    ['tables', '<table><thead><tr><th>a</th></tr></thead><tbody><tr><td>1</td></tr></tbody></table><table><tr><td>1</td></tr></table><table></table><table><thead> </thead><tbody><tr><th>h</th></tr></tbody></table>'],
    ['checkboxes and look-alikes in items', '<ul><li><input type="checkbox" checked> a</li><li><a type="checkbox" href="x">b</a></li><li><input type="radio"> c</li></ul>'],
    ['highlighted and plain divs', '<div class="highlight-source-go"><pre>x</pre></div><div class="highlight-text-md">t</div><div class="x"><pre>y</pre></div>'],
    ['links and images', '<a href="a b" title="t\n\n u">l</a><a>no href</a><img alt="*a*"><img src="s(1).png" alt="[x]" title="q&quot;">'],
    ['unknown and foreign elements', '<x-card> a <b>b</b> </x-card><svg><foreignObject><p>f</p></foreignObject><text> t </text></svg><math><mi>x</mi></math>'],
    ['lists and quotes', '<ol start="3"><li><p>a</p></li><li>b<ul><li>c</li></ul></li></ol><blockquote> q <blockquote>r</blockquote></blockquote>'],
    ['spaces shared by nested and neighbouring inline marks', '<p>a<span> <b> x </b> </span>y<b>x </b><span><i> y</i></span><b> z</b><i>\u00a0 w \u00a0</i> v</p>'],
    ['blank elements holding void or meaningful ones', '<span> <img src="x"> </span><div> <span><br></span> </div><em> <a href="x"></a> </em><p> <b> </b> </p>'],
    ['comments and newline runs inside pre', '<pre>a<!-- c -->\n\n\n<b> b </b><!-- d --> <i> c</i></pre><p>x</p><!-- e --><p>y</p>'],
    ['a literal wrapper tag', 'a </x-turndown> b <x-turndown id="turndown-root">c</x-turndown>'],
  ])('%s', (_name, html) => {
    expect(htmlToMarkdown(html)).toBe(libraryConvert(html));
  });

  it('on random documents', () => {
    const next = rng(11);
    const pick = <T,>(xs: readonly T[]) => xs[Math.floor(next() * xs.length)]!;
    const tags = [
      'p', 'div', 'span', 'b', 'strong', 'em', 'i', 'code', 'pre', 'a', 'ul', 'ol', 'li', 'blockquote', 'h1', 'h3',
      'del', 's', 'table', 'tbody', 'thead', 'tr', 'td', 'th', 'section', 'x-y', 'sup', 'label',
    ];
    const voids = ['br', 'hr', 'img src="i.png" alt="a_b"', 'input type="checkbox" checked', 'input type="checkbox"', 'wbr'];
    const texts = [' ', '  ', '\n', '\t x ', 'a', '*b*', '_c_', ' - d', '1. e', '# f', '`g`', '[h]', '\\', '&lt;i&gt;', '\u00a0', '<!-- k -->'];
    const tree = (depth: number): string => {
      let out = '';
      for (let n = Math.floor(next() * 3); n >= 0; n--) {
        const r = next();
        if (r < 0.4 || depth > 3) out += pick(texts);
        else if (r < 0.5) out += `<${pick(voids)}>`;
        else {
          const tag = pick(tags);
          const attrs = tag === 'a' ? ' href="u"' : tag === 'code' && next() < 0.5 ? ' class="language-ts"' : tag === 'th' ? ' align="right"' : '';
          out += `<${tag}${attrs}>${tree(depth + 1)}</${tag}>`;
        }
      }
      return out;
    };
    // a jsdom document costs milliseconds, so several trees go into each
    for (let i = 0; i < 60; i++) {
      const html = Array.from({ length: 5 }, () => tree(0)).join(pick(['', ' ', '\n']));
      expect(htmlToMarkdown(html), html).toBe(libraryConvert(html));
    }
  }, 20_000);
});
