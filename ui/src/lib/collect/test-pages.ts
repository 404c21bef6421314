// Article pages for the collect tests: enough running text for the extractor
// to recognise an article, with the given markup placed in its body.
const SENTENCE =
  'Spaced repetition keeps knowledge fresh by reviewing each card just before it would be forgotten, and the intervals grow with every success. ';

export function articlePage(options: { head?: string; body?: string; title?: string; headTag?: string } = {}): string {
  const title = options.title ?? 'Remembering things';
  const paragraphs = Array.from({ length: 6 }, (_, i) => `<p>${i}: ${SENTENCE.repeat(3)}</p>`).join('\n');
  return `<!doctype html><html>${options.headTag ?? '<head>'}<title>${title}</title>${options.head ?? ''}</head>
<body><nav><a href="/">Home</a></nav><article><h1>${title}</h1>${options.body ?? ''}
${paragraphs}</article><footer>footer</footer></body></html>`;
}
