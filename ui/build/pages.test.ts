import { describe, expect, it } from 'vitest';
import { inlineStylesheets, stylesAfterBootScript } from './pages';

const CSS: Record<string, string> = {
  '/assets/index-A.css': 'body{color:red}',
  '/assets/odd.css': 'a{content:"</style>"}',
};
const cssOf = (href: string) => CSS[href];

describe('inlineStylesheets', () => {
  it.each([
    ['a known stylesheet becomes a style element', '<link rel="stylesheet" crossorigin href="/assets/index-A.css">', '<style>body{color:red}</style>'],
    ['its preload goes with it', '<link rel="preload" as="style" crossorigin href="/assets/index-A.css">\n    <p>', '<p>'],
    ['an unknown stylesheet stays a link', '<link rel="stylesheet" href="/elsewhere.css">', '<link rel="stylesheet" href="/elsewhere.css">'],
    ['and so does its preload', '<link rel="preload" as="style" href="/elsewhere.css">', '<link rel="preload" as="style" href="/elsewhere.css">'],
    ['a link without an address stays', '<link rel="stylesheet" crossorigin>', '<link rel="stylesheet" crossorigin>'],
    ['a closing tag inside the styles cannot end the element', '<link rel="stylesheet" href="/assets/odd.css">', '<style>a{content:"<\\/style>"}</style>'],
    ['other links are left alone', '<link rel="icon" href="/assets/index-A.css">', '<link rel="icon" href="/assets/index-A.css">'],
  ])('%s', (_what, html, expected) => {
    expect(inlineStylesheets(html, cssOf)).toBe(expected);
  });

  it('leaves a built page with its boot script first in the body and no request for styles', () => {
    const built = `<html><head>
    <script type="module" crossorigin src="/assets/index-B.js"></script>
    <link rel="stylesheet" crossorigin href="/assets/index-A.css">
  </head>
  <body>
    <script>boot()</script>
    <div id="root"></div>
  </body></html>`;
    const page = inlineStylesheets(stylesAfterBootScript(built), cssOf);
    expect(page).not.toMatch(/<link[^>]*\.css/);
    expect(page.indexOf('<script>boot()</script>')).toBeLessThan(page.indexOf('<style>body{color:red}</style>'));
    expect(page.indexOf('<style>')).toBeLessThan(page.indexOf('<div id="root">'));
    expect(page).toContain('<script type="module" crossorigin src="/assets/index-B.js"></script>');
  });
});
