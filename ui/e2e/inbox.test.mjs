// The inbox in a real browser on the web build served by veskora-server:
// every capture road (typed, long text, web page through the server's fetch
// proxy, text files, pasted image read by the in-page engine), filing into a
// note, delete with undo, and hostile bodies that must run no script.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { collection, launchBrowser, openSeeded, serveWebBuild, storedDB } from './frame-harness.mjs';

// A local site for the URL road: an article whose pictures are relative,
// protocol-relative and lazy (address only in data-src).
const PARAGRAPH =
  'Spaced repetition schedules each review just before the memory would fade, so that every review strengthens it for longer. ';
function articlePage(port) {
  return `<!doctype html><html><head><title>Memory and review</title></head><body>
<nav><a href="/">Home</a> <a href="/about">About</a></nav>
<article><h1>Memory and review</h1>
<p>${PARAGRAPH.repeat(4)}</p>
<p><img src="img/rel.png" alt="relative"></p>
<p>${PARAGRAPH.repeat(3)}</p>
<p><img src="//127.0.0.1:${port}/cdn/proto.png" alt="protocol"></p>
<p><img data-src="/lazy/late.png" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" class="lazy" alt="lazy"></p>
<p>${PARAGRAPH.repeat(3)}</p></article>
<footer>footer links</footer></body></html>`;
}

let site;
let sitePort;
let server;
let browser;

before(async () => {
  site = createServer((req, res) => {
    if (req.url.startsWith('/blog/')) {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end(articlePage(sitePort));
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((ok) => site.listen(0, '127.0.0.1', ok));
  sitePort = site.address().port;
  server = await serveWebBuild({ args: ['--test-fetch-loopback-port', String(sitePort)] });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
  await new Promise((ok) => (site ? site.close(ok) : ok()));
});

const PROJECTS_ONLY = collection();

async function inbox(inboxItems = [], locale = 'en') {
  const opened = await openSeeded(browser.context, server.url, '/', {
    'veskora-locale': locale,
    'veskora-sample-asked': '1',
    'veskora-db-v1': { ...PROJECTS_ONLY, inboxItems },
  });
  await opened.page.waitForSelector('.capture-hero');
  return opened;
}

// Waits for the toast to read `text` (an earlier toast may still be showing).
async function toastIs(page, text, where = '') {
  try {
    await page.waitForFunction((want) => document.querySelector('.toast-message')?.textContent === want, text, { timeout: 10_000 });
  } catch {
    const shown = await page.evaluate(() => document.querySelector('.toast-message')?.textContent ?? null);
    assert.equal(shown, text, where);
  }
}
const items = async (page) => (await storedDB(page)).inboxItems;
const item = (id, fields = {}) => ({ id, title: `Item ${id}`, excerpt: `Excerpt ${id}`, source: 'manual', status: 'pending', createdAt: '2026-12-01 09:00', ...fields });

describe('collecting', () => {
  it('quick collect keeps the whole text; a blank text does nothing', async () => {
    const { page, errors } = await inbox();
    const idea = 'An idea of exactly fifty characters, give or take!';
    await page.fill('.capture-input', '   ');
    await page.press('.capture-input', 'Enter');
    assert.equal(await page.locator('.topbar-inbox-btn').count(), 0, 'nothing collected from blank text');
    await page.fill('.capture-input', idea);
    await page.press('.capture-input', 'Enter');
    await toastIs(page, 'Captured');
    assert.equal(await page.inputValue('.capture-input'), '');
    const [stored] = await items(page);
    assert.equal(stored.title, idea.slice(0, 40));
    assert.equal(stored.excerpt, idea);
    assert.equal(stored.source, 'manual');
    assert.match(stored.createdAt, /^\d{4}-\d\d-\d\d \d\d:\d\d$/);
    assert.equal(stored.mdContent, undefined);
    // the compact bar of the list view collects too, at the front
    await page.click('.topbar-inbox-btn');
    await page.fill('.capture-compact-input', 'second');
    await page.press('.capture-compact-input', 'Enter');
    assert.deepEqual(await page.locator('.inbox-row-title').allTextContents(), ['second', idea.slice(0, 40)]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  it('long text goes to the edit stage and back, and Ctrl+Enter collects what was typed', async () => {
    const { page } = await inbox();
    await page.fill('.capture-input', 'x'.repeat(160));
    assert.equal(await page.locator('.capture-longhand.strong').count(), 0, '160 characters keep the plain hint');
    const text = '\n  First line of a long note  \nsecond <line> & more\n' + 'y'.repeat(160);
    await page.fill('.capture-input', text);
    await page.click('.capture-longhand.strong');
    await toastIs(page, 'Switched to the long-form editor');
    assert.equal(await page.inputValue('.stage-title'), 'First line of a long note');
    assert.equal(await page.locator('.stage-label').textContent(), 'Manual note');
    await page.locator('.capture-edit-stage .rich-editor').waitFor(); // the editor's code arrives on demand
    assert.equal(await page.locator('.capture-edit-stage .rich-editor p').count(), 3);
    await page.click('.stage-topbar button[aria-label="Back"]');
    assert.equal(await page.locator('.capture-edit-stage').count(), 0);
    assert.equal(await page.inputValue('.capture-input'), '', 'the text moved to the stage, which was discarded');

    await page.fill('.capture-input', 'Short thought');
    await page.click('.capture-longhand');
    await page.click('.capture-edit-stage .rich-editor');
    await page.keyboard.press('End');
    await page.keyboard.type(' typed last');
    await page.keyboard.press('Control+Enter');
    await toastIs(page, 'Captured');
    const [stored] = await items(page);
    assert.equal(stored.mdContent, 'Short thought typed last');
    assert.equal(stored.title, 'Short thought');
    await page.close();
  });

  it('a web page comes through the server fetch proxy with every image address absolute', async (t) => {
    if (server.kind !== 'veskora-server') return t.skip('needs veskora-server for the fetch proxy');
    const { page } = await inbox();
    await page.click('.capture-pill >> nth=0');
    assert.equal(await page.evaluate(() => document.activeElement?.closest('.wb-url-row') !== null), true, 'the URL input has the focus');
    await page.fill('.wb-url-row input', 'ftp://example.org/x');
    await page.press('.wb-url-row input', 'Enter');
    assert.equal(await page.locator('.wb-url-error-text').textContent(), 'URL must start with http:// or https://');
    const address = `http://127.0.0.1:${sitePort}/blog/post.html`;
    await page.fill('.wb-url-row input', address);
    assert.equal(await page.locator('.wb-url-error').count(), 0, 'typing after an error returns to idle');
    await page.press('.wb-url-row input', 'Enter');
    await page.waitForSelector('.capture-edit-stage', { timeout: 20_000 });
    assert.equal(await page.inputValue('.stage-title'), 'Memory and review');
    // the body's editor is loaded on demand and may fill in after the stage shows
    await page.waitForSelector('.capture-edit-stage img');
    const sources = await page.locator('.capture-edit-stage img').evaluateAll((imgs) => imgs.map((i) => i.getAttribute('src')));
    const origin = `http://127.0.0.1:${sitePort}`;
    for (const wanted of [`${origin}/blog/img/rel.png`, `${origin}/cdn/proto.png`, `${origin}/lazy/late.png`])
      assert.ok(sources.includes(wanted), `${wanted} in ${sources.join(', ')}`);
    await page.click('.stage-footer .btn-primary');
    await toastIs(page, 'Captured (from web, with images)');
    const [stored] = await items(page);
    assert.equal(stored.source, 'web');
    assert.equal(stored.url, address);
    assert.match(stored.mdContent, new RegExp(`!\\[relative\\]\\(${origin}/blog/img/rel.png\\)`));
    assert.ok(!stored.excerpt.includes('<'), 'no markup in the excerpt');
    await page.close();
  });

  it('imports .md, .TXT and .html files and refuses a word-processor document', async () => {
    const { page } = await inbox();
    await page.click('.capture-pill >> nth=2');
    const choose = (name, text) => page.setInputFiles('.wb-dropzone input[type=file]', { name, mimeType: 'text/plain', buffer: Buffer.from(text) });

    await choose('report.docx', 'PK binary');
    await toastIs(page, 'Only .md / .txt / .html files are supported');
    assert.equal(await page.locator('.capture-edit-stage').count(), 0);
    await choose('blank.md', '  \n ');
    await toastIs(page, 'File is empty');

    const cases = [
      ['Notes.md', '# Heading\n\nSome **bold** text', 'Notes', /## Heading|# Heading/],
      ['LIST.TXT', '  one  \n\n\n two\n', 'LIST', /^one\n\ntwo$/],
      ['page.HTML', '<h2>Clip</h2><p>From <em>html</em></p>', 'page', /^## Clip\n\nFrom \*html\*$/],
    ];
    for (const [name, text, title, markdown] of cases) {
      await choose(name, text);
      await toastIs(page, 'File imported, opened in editor', name);
      assert.equal(await page.inputValue('.stage-title'), title, name);
      assert.equal(await page.locator('.stage-label').textContent(), name);
      await page.click('.stage-footer .btn-primary');
      const [stored] = await items(page);
      assert.equal(stored.source, 'markdown', name);
      assert.match(stored.mdContent, markdown, name);
      // the file panel is still open once the stage is gone
    }
    await page.close();
  });
});

describe('the extension', () => {
  it('a window message from the extension lands at the top of the list with its notice', async () => {
    const { page } = await inbox([item('old')]);
    await page.click('.topbar-inbox-btn');
    await page.evaluate(() => window.postMessage({ action: 'syncFromExtension', title: 'Clipped page', content: '<p>Clipped <b>text</b></p>', type: 'html' }, location.origin));
    await toastIs(page, 'Content received from extension');
    assert.deepEqual(await page.locator('.inbox-row-title').allTextContents(), ['Clipped page', 'Item old']);
    const [stored] = await items(page);
    assert.equal(stored.source, 'web');
    await page.close();
  });
});

describe('in-page OCR', () => {
  it('recognises a pasted picture of Chinese and English text with nothing fetched from another host', async () => {
    const requests = [];
    const onRequest = (r) => requests.push(r.url());
    browser.context.on('request', onRequest);
    const { page, errors } = await inbox();
    await page.click('.capture-pill >> nth=1');
    await page.evaluate(async () => {
      const canvas = document.createElement('canvas');
      canvas.width = 1200;
      canvas.height = 480;
      const g = canvas.getContext('2d');
      g.fillStyle = '#fff';
      g.fillRect(0, 0, 1200, 480);
      g.fillStyle = '#000';
      g.font = '72px "Noto Sans CJK SC", "Noto Serif CJK SC", sans-serif';
      g.fillText('学习记忆', 80, 170);
      g.font = '64px "DejaVu Sans", sans-serif';
      g.fillText('Hello Review', 80, 340);
      const blob = await new Promise((ok) => canvas.toBlob(ok, 'image/png'));
      const data = new DataTransfer();
      data.items.add('pasted words', 'text/plain');
      data.items.add(new File([blob], 'shot.png', { type: 'image/png' }));
      const box = document.querySelector('.capture-input');
      box.focus();
      box.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await page.waitForSelector('.wb-card-upload:disabled');
    assert.equal(await page.inputValue('.capture-input'), '', 'the paste inserted no text');
    await page.waitForSelector('.capture-edit-stage', { timeout: 120_000 });
    await toastIs(page, 'Recognition done, opened in editor');
    assert.equal(await page.locator('.stage-label').textContent(), 'Image OCR');
    assert.match(await page.inputValue('.stage-title'), /^Screenshot · \d\d:\d\d [AP]M$/);
    const text = (await page.locator('.capture-edit-stage .rich-editor').textContent()).replace(/\s+/g, '');
    assert.match(text, /HelloReview/);
    assert.match(text, /学习|记忆/);
    await page.click('.stage-footer .btn-primary');
    assert.equal((await items(page))[0].source, 'manual');

    browser.context.off('request', onRequest);
    const foreign = requests.filter((u) => !u.startsWith(server.url) && !u.startsWith('data:') && !u.startsWith('blob:'));
    assert.deepEqual(foreign, []);
    assert.ok(requests.some((u) => u.endsWith('/web-only/tesseract/lang/chi_sim.traineddata')), 'the engine data came from our server');
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('the list', () => {
  it('files an item into a note with absolute image addresses, tags and the archived status', async () => {
    const web = item('w', {
      source: 'web',
      url: 'https://site.org/post/a.html',
      mdContent: 'Body ![pic](img/p.png)',
      excerpt: 'Body',
    });
    const { page } = await inbox([web]);
    await page.click('.topbar-inbox-btn');
    await page.click('.inbox-archive');
    await page.click('.archive-panel .inbox-panel-save');
    await toastIs(page, 'Please select a project');
    assert.equal(await page.locator('.archive-panel').count(), 1, 'the panel stays open');
    await page.click('.archive-panel .project-dropdown-trigger');
    await page.click('.project-dropdown-item.child');
    const tags = page.locator('.tag-input input');
    await tags.fill('memory');
    await tags.press('Enter');
    await tags.fill('Go');
    await tags.press(',');
    await tags.fill('memory');
    await tags.press('Enter');
    await tags.press('Backspace');
    await tags.fill('review');
    await tags.press('Enter');
    await page.click('.archive-panel .inbox-panel-save');
    await toastIs(page, 'Archived to knowledge base');
    const db = await storedDB(page);
    const [note] = db.notes;
    assert.equal(note.projectId, 'p-a1');
    assert.deepEqual(note.tags, ['memory', 'review']);
    assert.equal(note.content, 'Body ![pic](https://site.org/post/img/p.png)');
    assert.equal(note.sourceUrl, 'https://site.org/post/a.html');
    assert.equal(note.status, 'archived');
    assert.equal(db.inboxItems[0].status, 'archived');
    assert.equal(await page.locator('.inbox-status.archived').count(), 1);
    assert.equal(await page.locator('.inbox-archive').count(), 0);
    await page.close();
  });

  it('deletes with an undo that puts the item back at the top, and drops the undo after 5 s', async () => {
    const { page } = await inbox([item('a'), item('b', { title: 'A rather long title here' }), item('c')]);
    await page.click('.topbar-inbox-btn');
    await page.locator('.inbox-row[data-id="b"] .inbox-delete').click();
    await toastIs(page, 'Deleted "A rather lon…"');
    assert.deepEqual((await items(page)).map((i) => i.id), ['a', 'c']);
    await page.click('.toast-action');
    await toastIs(page, 'Delete undone');
    assert.deepEqual((await items(page)).map((i) => i.id), ['b', 'a', 'c']);

    await page.locator('.inbox-row[data-id="c"] .inbox-delete').click();
    await page.waitForTimeout(5200);
    assert.equal(await page.locator('.toast-action').count(), 0);
    assert.deepEqual((await items(page)).map((i) => i.id), ['b', 'a']);
    await page.close();
  });

  it('runs no script from a hostile body anywhere it is shown', async () => {
    const hostile = [
      '<img src="x" onerror="window.__xss=(window.__xss||0)+1">',
      '[click](javascript:window.__xss=1)',
      '<svg onload="window.__xss=1"><circle r="1"/></svg>',
      '<iframe srcdoc="<script>parent.__xss=1</script>"></iframe>',
      '<a href="javascript:window.__xss=1">link</a> tail text',
    ].join('\n\n');
    const { page, errors } = await inbox([item('h', { mdContent: hostile, excerpt: 'hostile', title: '<img src=x onerror=window.__xss=1>' })]);
    const dialogs = [];
    page.on('dialog', (d) => {
      dialogs.push(d.message());
      void d.dismiss();
    });
    const clean = async (where) => {
      await page.waitForTimeout(200);
      assert.equal(await page.evaluate(() => window.__xss ?? 0), 0, where);
      const bad = await page.evaluate(() => ({
        iframes: document.querySelectorAll('iframe').length,
        handlers: [...document.querySelectorAll('*')].filter((el) => [...el.attributes].some((a) => /^on/i.test(a.name))).length,
        scriptLinks: [...document.querySelectorAll('a[href]')].filter((a) => /^\s*javascript:/i.test(a.getAttribute('href'))).length,
      }));
      assert.deepEqual(bad, { iframes: 0, handlers: 0, scriptLinks: 0 }, where);
    };
    await page.click('.topbar-inbox-btn');
    await clean('list');
    await page.click('.inbox-edit');
    await page.waitForSelector('.inbox-edit-panel .rich-editor');
    assert.match(await page.locator('.inbox-edit-panel .rich-editor').textContent(), /tail text/);
    await clean('edit panel');
    await page.keyboard.press('Escape');
    await page.click('.inbox-archive');
    await clean('archive panel');
    await page.keyboard.press('Escape');
    await page.click('.capture-compact button[title="Collapse"]');
    await page.click('.capture-pill >> nth=2');
    await page.setInputFiles('.wb-dropzone input[type=file]', { name: 'evil.html', mimeType: 'text/html', buffer: Buffer.from(hostile.replace(/\n\n/g, '<br>')) });
    await page.waitForSelector('.capture-edit-stage');
    await clean('edit stage');
    assert.deepEqual(dialogs, []);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
