// Generated article pages: the kinds of content a collected article and a
// note body hold (headings, marked-up paragraphs, nested lists, code, tables,
// quotes, images, links), wrapped in the clutter of a real page for parsing.

function rng(seed) {
  let s = seed >>> 0;
  return () => ((s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32);
}

const WORDS = (
  'memory review interval card note project inbox capture article reading knowledge spaced repetition ' +
  'schedule ease factor lapse recall forgetting curve summary highlight question answer 记忆 复习 卡片 笔记 知识 ' +
  'function return const value table column row index cache latency throughput request response'
).split(' ');

export function articleBody(targetBytes, seed = 1) {
  const r = rng(seed);
  const pick = () => WORDS[Math.floor(r() * WORDS.length)];
  const words = (n) => Array.from({ length: n }, pick).join(' ');
  const inline = () => {
    const w = words(3 + Math.floor(r() * 4));
    switch (Math.floor(r() * 7)) {
      case 0: return `<strong>${w}</strong>`;
      case 1: return `<em>${w}</em>`;
      case 2: return `<code>${w.replace(/ /g, '_')}</code>`;
      case 3: return `<a href="https://example.org/${pick()}/${Math.floor(r() * 1e6)}" title="${pick()}">${w}</a>`;
      case 4: return `<del>${w}</del>`;
      default: return w;
    }
  };
  const paragraph = () => `<p>${Array.from({ length: 6 + Math.floor(r() * 8) }, inline).join(' ')}.</p>`;
  const blocks = [
    () => {
      const level = 2 + Math.floor(r() * 3);
      return `<h${level}>${words(4)}</h${level}>`;
    },
    paragraph,
    paragraph,
    paragraph,
    () => `<ul>${Array.from({ length: 3 + Math.floor(r() * 4) }, () => `<li>${inline()} ${words(5)}${r() < 0.3 ? `<ol><li>${words(4)}</li><li>${inline()}</li></ol>` : ''}</li>`).join('')}</ul>`,
    () => `<pre><code class="language-ts">${Array.from({ length: 6 }, () => `const ${pick()} = ${JSON.stringify(words(3))};`).join('\n').replace(/</g, '&lt;')}\n</code></pre>`,
    () => {
      const head = `<thead><tr><th align="left">${pick()}</th><th align="center">${pick()}</th><th align="right">${pick()}</th></tr></thead>`;
      const rows = Array.from({ length: 5 }, () => `<tr><td>${pick()}</td><td>${inline()}</td><td>${Math.floor(r() * 1000)}</td></tr>`).join('');
      return `<table>${head}<tbody>${rows}</tbody></table>`;
    },
    () => `<blockquote><p>${words(20)}</p></blockquote>`,
    () => `<p><img src="/images/${Math.floor(r() * 1e6)}.jpg" alt="${words(2)}"></p>`,
  ];
  let html = '';
  let n = 0;
  while (html.length < targetBytes) {
    const block = n % 12 === 0 ? `<h2>${words(5)}</h2>` : blocks[Math.floor(r() * blocks.length)]();
    html += block + '\n';
    n++;
  }
  return html;
}

export function articlePage(body, seed = 2) {
  const r = rng(seed);
  const nav = Array.from({ length: 40 }, (_, i) => `<li><a href="/section/${i}">Section ${i}</a></li>`).join('');
  const side = Array.from({ length: 30 }, (_, i) => `<div class="promo"><a href="/promo/${i}"><img data-src="/ads/${Math.floor(r() * 1e6)}.png">Offer ${i}</a></div>`).join('');
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>A long article</title>
<meta property="og:image" content="/lead.jpg"><meta name="description" content="Generated benchmark article">
<script>window.dataLayer=[];${'var x=1;'.repeat(500)}</script><style>${'.a{color:red}'.repeat(500)}</style></head>
<body><header><nav><ul>${nav}</ul></nav></header><div class="layout"><aside>${side}</aside>
<main><article><h1>A long article</h1><div class="content">${body}</div></article></main></div>
<footer>${'<p>footer link farm <a href="/x">x</a></p>'.repeat(50)}</footer></body></html>`;
}
