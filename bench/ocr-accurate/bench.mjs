// Accurate vs fast in-page OCR on rendered interface text, through the real
// web build: each picture is pasted into the inbox and timed until the edit
// stage shows its text. The accurate engine starts loading when the
// screenshot panel opens, so its first calls are also timed from there. Pictures: Chinese and English paragraphs from the
// locale tables, light and dark theme, at 1× and 1.5× scale.
import { readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { CHROMIUM_ARGS, CHROMIUM_PATH } from '../../ui/e2e/chromium.mjs';
import { fmt, median, recordResults } from '../lib/chromium-bench.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const dist = join(root, 'ui', 'dist');
const { chromium } = createRequire(join(root, 'ui', 'package.json'))('playwright-core');
const WARM = Number(process.env.OCR_BENCH_RUNS ?? 2);
// New pages timed for the cached first call: one alone moves by a second on a shared machine.
const CACHED = Number(process.env.OCR_BENCH_CACHED_RUNS ?? 3);

// Texts straight from the locale tables (one "key": "text" per line).
function table(lang) {
  const out = {};
  for (const m of readFileSync(join(root, 'ui/src/lib/i18n/locales', `${lang}.ts`), 'utf8').matchAll(/^\s*"([^"]+)": "((?:[^"\\]|\\.)*)",?$/gm))
    out[m[1]] = JSON.parse(`"${m[2]}"`);
  return out;
}
const TEXT_KEYS = ['settings.aboutDesc', 'legal.terms.s4', 'legal.privacy.s5', 'settings.importRowDesc', 'settings.demoRowDescLocal'];
const paragraphs = (lang) => {
  const t = table(lang);
  return TEXT_KEYS.map((k) => t[k].split('\n')[0]);
};

const THEMES = { light: { bg: '#ffffff', fg: '#1f2328' }, dark: { bg: '#1e1f24', fg: '#e6e6e6' } };
const PICTURES = [];
for (const lang of ['zh', 'en'])
  for (const theme of ['light', 'dark']) for (const scale of [1, 1.5]) PICTURES.push({ lang, theme, scale, lines: paragraphs(lang) });

// Serves the build with the web server's caching rules: pages revalidate,
// hashed assets are immutable, everything else is kept for an hour.
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm', '.svg': 'image/svg+xml', '.txt': 'text/plain; charset=utf-8' };
async function serve() {
  const base = normalize(dist + sep);
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let file = normalize(join(base, path === '/' ? 'index.html' : path));
    if (!file.startsWith(base)) return res.writeHead(404).end();
    let body;
    try {
      body = readFileSync(file);
    } catch {
      try {
        file += '.html';
        body = readFileSync(file);
      } catch {
        res.writeHead(404, { 'Content-Type': TYPES['.html'] });
        return res.end(readFileSync(join(dist, '404.html')));
      }
    }
    const cache = file.endsWith('.html') ? 'no-cache' : path.startsWith('/assets/') ? 'public, max-age=31536000, immutable' : 'public, max-age=3600';
    res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream', 'Cache-Control': cache, 'Content-Length': body.length });
    res.end(body);
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { url: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((ok) => server.close(ok)) };
}

// Levenshtein distance over code points.
function distance(a, b) {
  const x = [...a];
  const y = [...b];
  let prev = Array.from({ length: y.length + 1 }, (_, j) => j);
  for (let i = 1; i <= x.length; i++) {
    const row = [i];
    for (let j = 1; j <= y.length; j++) row[j] = Math.min(prev[j] + 1, row[j - 1] + 1, prev[j - 1] + (x[i - 1] === y[j - 1] ? 0 : 1));
    prev = row;
  }
  return prev[y.length];
}
// Chinese is compared without any blanks, English with blanks collapsed;
// line breaks do not count, since the wrapping is the picture's own.
const normal = (text, lang) => (lang === 'zh' ? text.replace(/\s+/g, '') : text.replace(/\s+/g, ' ').trim());

async function openInbox(context, url, engine) {
  const page = await context.newPage();
  await page.goto(url + '/404-seed');
  await page.evaluate((engine) => {
    localStorage.clear();
    localStorage.setItem('veskora-locale', 'zh');
    localStorage.setItem('veskora-sample-asked', '1');
    localStorage.setItem('veskora-ocr-engine', engine);
  }, engine);
  await page.goto(url + '/');
  await page.waitForSelector('.capture-hero');
  // opening the panel starts the accurate engine's load
  const opened = Date.now();
  await page.click('.capture-pill >> nth=1');
  return { page, opened };
}

// Draws the picture's paragraphs wrapped to a column, as the interface shows them, and returns a PNG data URL.
async function draw(page, { theme, scale, lines, lang }) {
  return page.evaluate(
    ({ colors, scale, lines, lang }) => {
      const px = 14 * scale;
      const width = Math.round(560 * scale);
      const pad = Math.round(16 * scale);
      const probe = document.createElement('canvas').getContext('2d');
      const font = `${px}px "Noto Sans CJK SC", "DejaVu Sans", sans-serif`;
      probe.font = font;
      const rows = [];
      for (const p of lines) {
        // Chinese wraps between any two characters, English between words
        const units = lang === 'zh' ? [...p] : p.split(' ').map((w, i) => (i ? ' ' + w : w));
        let row = '';
        for (const u of units) {
          if (row && probe.measureText(row + u).width > width - 2 * pad) {
            rows.push(row);
            row = u.trimStart();
          } else row += u;
        }
        rows.push(row);
      }
      const lineHeight = Math.round(px * 1.7);
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = rows.length * lineHeight + 2 * pad;
      const g = canvas.getContext('2d');
      g.fillStyle = colors.bg;
      g.fillRect(0, 0, canvas.width, canvas.height);
      g.fillStyle = colors.fg;
      g.font = font;
      g.textBaseline = 'middle';
      rows.forEach((r, i) => g.fillText(r, pad, pad + i * lineHeight + lineHeight / 2));
      return canvas.toDataURL('image/png');
    },
    { colors: THEMES[theme], scale, lines, lang },
  );
}

// Pastes a picture and waits for the edit stage; gives the text and the time.
async function recognise(page, image) {
  const started = Date.now();
  await page.evaluate(async (image) => {
    const blob = await (await fetch(image)).blob();
    const data = new DataTransfer();
    data.items.add(new File([blob], 'shot.png', { type: 'image/png' }));
    const box = document.querySelector('.capture-input');
    box.focus();
    box.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, image);
  await page.waitForSelector('.capture-edit-stage', { timeout: 300_000 });
  const done = Date.now();
  const ms = done - started;
  const text = (await page.locator('.capture-edit-stage .rich-editor p').allTextContents()).join('\n');
  await page.click('.capture-edit-stage .btn-ghost.btn-icon');
  await page.waitForSelector('.capture-input');
  return { text, ms, done };
}

const server = await serve();
const results = {};
try {
  for (const engine of ['fast', 'accurate']) {
    const profile = mkdtempSync(join(tmpdir(), 'veskora-bench-ocr-accurate-'));
    const context = await chromium.launchPersistentContext(profile, { executablePath: CHROMIUM_PATH, args: CHROMIUM_ARGS, headless: true });
    try {
      const drawing = await context.newPage();
      await drawing.goto(server.url + '/404-seed');
      const images = [];
      for (const p of PICTURES) images.push(await draw(drawing, p));
      await drawing.close();
      let { page, opened } = await openInbox(context, server.url, engine);
      const first = await recognise(page, images[0]);
      first.fromPanel = first.done - opened;
      // new pages: the engine starts again each time, its files come from the browser's cache
      const cachedMs = [];
      const cachedPanel = [];
      for (let r = 0; r < CACHED; r++) {
        await page.close();
        ({ page, opened } = await openInbox(context, server.url, engine));
        const cached = await recognise(page, images[0]);
        cachedMs.push(cached.ms);
        cachedPanel.push(cached.done - opened);
      }
      const errors = { zh: [0, 0], en: [0, 0] };
      const warm = [];
      const worst = [];
      for (let i = 0; i < PICTURES.length; i++) {
        const p = PICTURES[i];
        const truth = normal(p.lines.join(' '), p.lang);
        let got;
        for (let r = 0; r < WARM; r++) {
          got = await recognise(page, images[i]);
          warm.push(got.ms);
        }
        const d = distance(normal(got.text, p.lang), truth);
        errors[p.lang][0] += d;
        errors[p.lang][1] += [...truth].length;
        worst.push(`${p.lang} ${p.theme} ${p.scale}×: ${d}/${[...truth].length}`);
        if (d > 0) console.log(`${engine} ${p.lang} ${p.theme} ${p.scale}×, ${d} off:\n  read ${normal(got.text, p.lang)}\n  want ${truth}`);
      }
      await page.close();
      results[engine] = { first: first.ms, firstPanel: first.fromPanel, cached: median(cachedMs), cachedPanel: median(cachedPanel), cachedAll: cachedPanel, warm: median(warm), zh: errors.zh[0] / errors.zh[1], en: errors.en[0] / errors.en[1], per: worst };
      console.log(engine, JSON.stringify(results[engine]));
    } finally {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    }
  }
} finally {
  await server.close();
}

const a = results.accurate;
const f = results.fast;
const pct = (x) => `${(100 * x).toFixed(2)} %`;
recordResults('ocr-accurate (accurate vs fast in-page OCR)', [
  `${PICTURES.length} pictures of interface text (zh and en, light and dark, 1× and 1.5×; ${TEXT_KEYS.length} paragraphs each), pasted into the inbox of the web build and timed until the edit stage opens`,
  `Chinese CER: accurate ${pct(a.zh)} vs fast ${pct(f.zh)}: × ${(a.zh / f.zh).toFixed(2)} (goal ≤ 0.5 % and ≤ 0.2×)`,
  `English CER: accurate ${pct(a.en)} vs fast ${pct(f.en)}`,
  `Warm call (median over ${PICTURES.length} pictures × ${WARM}): accurate ${fmt(a.warm)} vs fast ${fmt(f.warm)}: × ${(a.warm / f.warm).toFixed(2)} (goal ≤ 2)`,
  `First call with the models loaded: accurate ${fmt(a.firstPanel)} from opening the panel, ${fmt(a.first)} from the paste (goal ≤ 10 s) vs fast ${fmt(f.first)} from the paste`,
  `First call in a new page with the files cached (median of ${CACHED} pages): accurate ${fmt(a.cachedPanel)} from opening the panel, ${fmt(a.cached)} from the paste (goal ≤ 2 s) vs fast ${fmt(f.cached)} from the paste`,
  `  each page, from opening the panel: accurate ${a.cachedAll.map(fmt).join(', ')}; fast ${f.cachedAll.map(fmt).join(', ')}`,
  `  per picture, edit distance / characters, accurate: ${a.per.join('; ')}`,
  `  per picture, fast: ${f.per.join('; ')}`,
]);
