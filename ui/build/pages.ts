import type { Plugin } from 'vite';
import { bootScript } from '../src/lib/i18n/boot-script';
import { logoDataUrl } from '../src/components/logo-svg';

// Every route is its own prerendered page so the host and the web server can
// answer a route path with a file. All pages share the built index.html.
export const ROUTE_PAGES = [
  'knowledge.html',
  'cards.html',
  'review.html',
  'settings.html',
  'login.html',
  'legal/terms.html',
  'legal/privacy.html',
  'capture.html',
] as const;

const NOT_FOUND_TITLE = '404: This page could not be found.';

const NOT_FOUND_BODY =
  '<main class="not-found"><div class="not-found-inner">' +
  '<h1 class="not-found-code">404</h1>' +
  '<div class="not-found-text"><h2>This page could not be found.</h2></div>' +
  '</div></main>';

// A stylesheet in the head makes the boot script, first in the body, wait for
// it, and Chromium may paint the unthemed page during that wait. The head keeps
// a preload; the stylesheet itself follows the boot script, where it still
// holds back the first paint of the content until it has loaded.
export function stylesAfterBootScript(html: string): string {
  const links: string[] = [];
  const withPreloads = html.replace(/<link rel="stylesheet"([^>]*)>/g, (_all, attrs: string) => {
    links.push(`<link rel="stylesheet"${attrs}>`);
    return `<link rel="preload" as="style"${attrs}>`;
  });
  if (links.length === 0) return html;
  return withPreloads.replace(/<body>\s*<script>[\s\S]*?<\/script>/, (boot) => `${boot}\n    ${links.join('\n    ')}`);
}

// The page's own stylesheet, written into the page: the first paint then waits
// for no request but the page itself. Links to files `cssOf` does not know stay.
export function inlineStylesheets(html: string, cssOf: (href: string) => string | undefined): string {
  const hrefOf = (attrs: string) => /\shref="([^"]+)"/.exec(attrs)?.[1];
  return html
    .replace(/<link rel="preload" as="style"([^>]*)>\s*/g, (all, attrs: string) => {
      const href = hrefOf(attrs);
      return href !== undefined && cssOf(href) !== undefined ? '' : all;
    })
    .replace(/<link rel="stylesheet"([^>]*)>/g, (all, attrs: string) => {
      const href = hrefOf(attrs);
      const css = href === undefined ? undefined : cssOf(href);
      return css === undefined ? all : `<style>${css.replace(/<\/style/gi, '<\\/style')}</style>`;
    });
}

function escapeScript(source: string): string {
  return source.replace(/<\/script/gi, '<\\/script');
}

export function pagesPlugin(): Plugin {
  return {
    name: 'veskora-pages',
    enforce: 'post',
    transformIndexHtml: {
      order: 'pre',
      handler(html) {
        return {
          html: html.replace('%VESKORA_ICON%', logoDataUrl('#6366f1')),
          tags: [
            {
              tag: 'script',
              children: escapeScript(`(${bootScript.toString()})()`),
              injectTo: 'body-prepend',
            },
          ],
        };
      },
    },
    generateBundle(_options, bundle) {
      const index = bundle['index.html'];
      if (!index || index.type !== 'asset') this.error('index.html missing from the build');
      // The file stays in the build: a screen loaded later may list it among
      // the styles it needs, and the loader then asks for it.
      const linked = stylesAfterBootScript(String(index.source));
      const html = inlineStylesheets(linked, (href) => {
        const asset = bundle[href.replace(/^\//, '')];
        return asset?.type === 'asset' && href.endsWith('.css') ? String(asset.source) : undefined;
      });
      index.source = html;
      for (const page of ROUTE_PAGES) {
        this.emitFile({ type: 'asset', fileName: page, source: html });
      }
      // The not-found page is no start of the app: it keeps the plain link.
      const notFound = linked
        .replace(/<title>[^<]*<\/title>/, `<title>${NOT_FOUND_TITLE}</title>`)
        .replace(/<script type="module"[^>]*><\/script>\s*/g, '')
        .replace(/<link rel="modulepreload"[^>]*>\s*/g, '')
        .replace(/<div id="root">[\s\S]*?<\/div>\s*<\/div>\s*<\/div>/, `<div id="root">${NOT_FOUND_BODY}</div>`);
      this.emitFile({ type: 'asset', fileName: '404.html', source: notFound });
    },
  };
}
