// A tiny static server for the built pages, answering a route path with its
// prerendered page the way the desktop host and the web server do.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
};

async function isFile(path) {
  try {
    return (await stat(path)).isFile();
  } catch {
    return false;
  }
}

/** Serves `root`; `styleDelayMs` holds back style sheets, as a slow disk or network would. */
export async function serveDir(root, { styleDelayMs = 0 } = {}) {
  const base = normalize(root + sep);
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const wanted = normalize(join(base, path === '/' ? 'index.html' : path));
    let file = null;
    if (wanted.startsWith(base)) {
      if (await isFile(wanted)) file = wanted;
      else if (!extname(wanted) && (await isFile(wanted + '.html'))) file = wanted + '.html';
    }
    const status = file ? 200 : 404;
    file ??= join(base, '404.html');
    try {
      const body = await readFile(file);
      if (styleDelayMs && extname(file) === '.css') await new Promise((r) => setTimeout(r, styleDelayMs));
      // no-store: every load fetches again, as a cold start would
      res.writeHead(status, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream', 'Cache-Control': 'no-store' });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}
