// The frame in a real browser on the web build: start-up with an empty store,
// sample data, the extension-import address, the due badge, the search
// palette and the navigation that keeps the frame mounted.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { card, collection, launchBrowser, openSeeded, seedStorage, serveWebBuild, storedDB } from './frame-harness.mjs';

let server;
let browser;

before(async () => {
  server = await serveWebBuild();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const local = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);

describe('start-up with an empty store', () => {
  it('offers samples; English + skip names the defaults in English and never asks again', async () => {
    const { page, errors } = await openSeeded(browser.context, server.url, '/knowledge', { 'veskora-locale': 'zh' });
    const dialog = page.locator('.confirm-dialog-box');
    await dialog.waitFor();
    assert.equal(await dialog.locator('.confirm-dialog-title').textContent(), '是否导入示例数据？');
    assert.equal(await page.locator('.sample-lang-opt.active').textContent(), '中文');
    await page.getByRole('button', { name: 'English' }).click();
    assert.equal(await page.locator('.confirm-dialog').count(), 1, 'the language switch does not close the prompt');
    assert.equal(await page.locator('.sample-lang-opt.active').textContent(), 'English');
    await page.getByRole('button', { name: '跳过，先不用' }).click();
    assert.equal(await page.locator('.confirm-dialog').count(), 0);

    const db = await storedDB(page);
    assert.equal(db.user.name, 'Me');
    assert.equal(db.projects.find((p) => p.id === 'p-home').name, 'My Notes');
    assert.equal(await local(page, 'veskora-locale'), 'en');
    assert.equal(await page.locator('.page-topbar-title').textContent(), 'Knowledge', 'the frame re-renders in English');

    await page.reload();
    await page.locator('.app-nav').waitFor();
    await page.waitForTimeout(200);
    assert.equal(await page.locator('.confirm-dialog').count(), 0, 'the prompt never returns');
    assert.deepEqual(errors, []);
    await page.close();
  });

  it('Escape and a backdrop click both skip', async () => {
    for (const dismiss of [(p) => p.keyboard.press('Escape'), (p) => p.mouse.click(5, 400)]) {
      const { page } = await openSeeded(browser.context, server.url, '/', { 'veskora-locale': 'en' });
      await page.locator('.confirm-dialog-box').waitFor();
      await dismiss(page);
      assert.equal(await page.locator('.confirm-dialog').count(), 0);
      assert.equal(await local(page, 'veskora-sample-asked'), '1');
      assert.equal((await storedDB(page)).notes.length, 0);
      await page.close();
    }
  });

  it('importing samples reloads into one note, card and inbox item in the chosen language', async () => {
    const { page } = await openSeeded(browser.context, server.url, '/', { 'veskora-locale': 'en' });
    await page.locator('.confirm-dialog-box').waitFor();
    await page.getByRole('button', { name: '中文' }).click();
    const reloaded = page.waitForEvent('load');
    await page.getByRole('button', { name: 'Import sample data' }).click();
    await reloaded;
    await page.locator('.app-nav').waitFor();
    const db = await storedDB(page);
    assert.deepEqual([db.notes.length, db.reviewCards.length, db.inboxItems.length], [1, 1, 1]);
    assert.match(db.notes[0].title, /[\u4e00-\u9fff]/, 'sample texts are Chinese');
    assert.equal(await page.locator('.confirm-dialog').count(), 0);
    assert.equal(await page.locator('.nav-item', { hasText: '复习' }).locator('.nav-badge').textContent(), '1');
    await page.close();
  });
});

describe('extension import by address', () => {
  it('stores the item and lands on / with the import flash, once', async () => {
    const note = encodeURIComponent(JSON.stringify({ title: 'From the extension', content: '<p>Hello <b>web</b></p>' }));
    const seed = { 'veskora-locale': 'en', 'veskora-sample-asked': '1', 'veskora-db-v1': collection() };
    const page = await browser.context.newPage();
    await seedStorage(page, server.url, seed);
    await page.goto(`${server.url}/cards?import=1&note=${encodeURIComponent(note)}`);
    await page.waitForURL(server.url + '/');
    await page.locator('.app-nav').waitFor();
    // the inbox shows the flash once and removes it
    await page.waitForFunction(() => document.querySelector('.toast-message')?.textContent === 'Content received from extension');
    assert.equal(await page.evaluate(() => sessionStorage.getItem('vesko-import-flash')), null);
    const items = (await storedDB(page)).inboxItems;
    assert.equal(items.length, 1);
    assert.equal(items[0].title, 'From the extension');
    assert.equal(items[0].mdContent.trim(), 'Hello **web**');

    await page.evaluate(() => sessionStorage.clear());
    await page.reload();
    await page.locator('.app-nav').waitFor();
    assert.equal((await storedDB(page)).inboxItems.length, 1, 'a reload imports nothing again');
    assert.equal(await page.evaluate(() => sessionStorage.getItem('vesko-import-flash')), null);
    await page.close();
  });
});

describe('navigation column', () => {
  it('counts unarchived cards due within 24 hours, as a dot when collapsed, and hides at 0', async () => {
    const cards = [card('a'), card('b', { dueIn: 0.9 }), card('c', { dueIn: -3 }), card('d', { archived: true }), card('e', { dueIn: 2 })];
    const { page } = await openSeeded(browser.context, server.url, '/', { 'veskora-locale': 'en', 'veskora-sample-asked': '1', 'veskora-db-v1': collection({ cards }) });
    const review = page.locator('.nav-item', { hasText: 'Review' });
    await review.waitFor();
    assert.equal(await review.locator('.nav-badge').textContent(), '3');
    await page.getByRole('button', { name: 'Collapse sidebar' }).click();
    assert.equal(await page.locator('.app-nav.collapsed').count(), 1);
    assert.equal(await page.locator('.app-content.sidebar-collapsed').count(), 1);
    assert.equal(await page.locator('.nav-item[href="/review"] .nav-badge-dot').count(), 1);
    assert.equal(await page.locator('.nav-item[href="/review"]').getAttribute('title'), 'Review');
    await page.close();

    const none = await openSeeded(browser.context, server.url, '/', { 'veskora-locale': 'en', 'veskora-sample-asked': '1', 'veskora-db-v1': collection({ cards: [card('x', { dueIn: 3 })] }) });
    await none.page.locator('.app-nav').waitFor();
    assert.equal(await none.page.locator('.nav-badge, .nav-badge-dot').count(), 0);
    await none.page.close();
  });

  it('keeps the frame mounted across links, marks the active item and has no window controls in a browser', async () => {
    const { page } = await openSeeded(browser.context, server.url, '/', { 'veskora-locale': 'en', 'veskora-sample-asked': '1', 'veskora-db-v1': collection() });
    await page.locator('.app-nav').waitFor();
    await page.evaluate(() => (document.querySelector('.app-nav').__mark = 1));
    for (const [name, path] of [['Cards', '/cards'], ['Review', '/review'], ['Knowledge', '/knowledge'], ['Capture', '/']]) {
      await page.locator('.nav-item', { hasText: name }).click();
      await page.waitForURL(server.url + path);
      // Navigation renders in a transition: the address changes a moment before the column does.
      await page.locator('.nav-item.active', { hasText: name }).waitFor();
      assert.deepEqual(await page.locator('.nav-item.active').allTextContents(), [name]);
      assert.equal(await page.evaluate(() => document.querySelector('.app-nav').__mark), 1, `frame remounted on ${path}`);
      assert.equal(await page.locator('.page-topbar').count(), 1);
    }
    assert.equal(await page.locator('.win-controls').count(), 0);
    await page.close();
  });

  it('user menu: theme and language switch, Escape and outside clicks close it', async () => {
    const { page } = await openSeeded(browser.context, server.url, '/', { 'veskora-locale': 'en', 'veskora-sample-asked': '1', 'veskora-db-v1': collection() });
    await page.locator('.nav-user').click();
    const menu = page.locator('.user-menu');
    assert.equal(await menu.locator('.user-menu-login').count(), 1, 'signed out: a sign-in button');
    await menu.getByRole('button', { name: 'Dark' }).click();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
    assert.equal(await local(page, 'veskora-theme'), 'dark');
    assert.equal(await menu.locator('.user-menu-seg-btn.active').first().textContent(), 'Dark');
    await menu.getByRole('button', { name: '中文' }).click();
    assert.equal(await page.locator('.nav-item.active').textContent(), '收集');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.user-menu').count(), 0);
    await page.locator('.nav-user').click({ button: 'right' });
    assert.equal(await page.locator('.user-menu').count(), 1, 'a right-click opens it too');
    await page.mouse.click(700, 400);
    assert.equal(await page.locator('.user-menu').count(), 0);
    await page.close();
  });
});

describe('search palette', () => {
  const notes = [{ id: 'n1', title: 'Wave notes', excerpt: 'about waves', source: 'manual', projectId: 'p-a1', tags: [], status: 'archived', createdAt: '2026-01-01', favorite: false, content: '' }];
  const cards = [card('c1', { projectId: 'p-b', question: 'When?', answer: 'Then' }), card('c2', { question: 'Other', answer: 'x' })];

  it('Ctrl+K toggles it; blank shows quick jump; a child project and a card by project name are found', async () => {
    const { page } = await openSeeded(browser.context, server.url, '/review', { 'veskora-locale': 'en', 'veskora-sample-asked': '1', 'veskora-db-v1': collection({ notes, cards }) });
    await page.locator('.review-content').waitFor();
    await page.keyboard.press('Control+k');
    await page.locator('.search-palette.open').waitFor();
    await page.waitForFunction(() => document.activeElement?.matches('.search-palette input'));
    await page.keyboard.press('Control+K');
    assert.equal(await page.locator('.search-palette').count(), 0);

    await page.locator('.nav-search').click();
    await page.keyboard.type('   ');
    await page.waitForTimeout(300);
    assert.equal(await page.locator('.search-group-title').textContent(), 'Quick jump');
    assert.equal(await page.locator('.search-item').count(), 4);

    await page.keyboard.press('Control+a');
    await page.keyboard.type('quantum');
    await page.waitForSelector('.search-group[data-group="projects"]');
    assert.deepEqual(await page.locator('.search-group-title').allTextContents(), ['Projects (1)']);
    assert.equal(await page.locator('.search-item-desc').textContent(), 'Subproject · Alpha');

    await page.keyboard.press('Control+a');
    await page.keyboard.type('beta');
    await page.waitForSelector('.search-group[data-group="cards"]');
    assert.deepEqual(await page.locator('.search-group[data-group="cards"] .search-item-title').allTextContents(), ['When?']);

    await page.keyboard.press('Control+a');
    await page.keyboard.type('nothing like this');
    await page.waitForSelector('.search-empty');

    await page.keyboard.press('Control+a');
    await page.keyboard.type('wave');
    await page.locator('.search-group[data-group="notes"] .search-item').click();
    await page.waitForURL(server.url + '/knowledge?note=n1');
    assert.equal(await page.locator('.search-palette').count(), 0);

    await page.keyboard.press('Control+k');
    await page.locator('.search-palette.open').waitFor();
    assert.equal(await page.locator('.search-palette input').inputValue(), '', 'closing cleared the query');
    await page.mouse.click(10, 780);
    assert.equal(await page.locator('.search-palette').count(), 0, 'a backdrop click closes it');
    await page.close();
  });

  it('searches 200 ms after the last keystroke, not before', async () => {
    const { page } = await openSeeded(browser.context, server.url, '/', { 'veskora-locale': 'en', 'veskora-sample-asked': '1', 'veskora-db-v1': collection({ notes }) });
    await page.locator('.app-nav').waitFor();
    await page.keyboard.press('Control+k');
    await page.locator('.search-palette input').waitFor();
    await page.waitForFunction(() => document.activeElement?.matches('.search-palette input'));
    const shownAfter = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const input = document.querySelector('.search-palette input');
          const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
          setter.call(input, 'wave');
          input.dispatchEvent(new Event('input', { bubbles: true }));
          const start = performance.now();
          const poll = () => (document.querySelector('.search-group') ? resolve(performance.now() - start) : requestAnimationFrame(poll));
          poll();
        }),
    );
    assert.ok(shownAfter >= 190, `results after ${shownAfter} ms`);
    await page.close();
  });

  describe('a long result list', () => {
    const many = Array.from({ length: 12 }, (_, i) => ({ ...notes[0], id: `n${i}`, title: `Wave note ${i}` }));
    const deck = Array.from({ length: 400 }, (_, i) => card(`w${i}`, { question: `Wave card ${i}`, answer: 'a' }));
    const results = [...many.map((n) => n.title), ...deck.map((c) => c.question)];

    async function openWith(query) {
      const { page, errors } = await openSeeded(browser.context, server.url, '/', { 'veskora-locale': 'en', 'veskora-sample-asked': '1', 'veskora-db-v1': collection({ notes: many, cards: deck }) });
      await page.locator('.app-nav').waitFor();
      await page.keyboard.press('Control+k');
      await page.waitForFunction(() => document.activeElement?.matches('.search-palette input'));
      await page.keyboard.type(query);
      await page.waitForFunction((q) => document.querySelector('.search-palette-body')?.getAttribute('data-results-for') === q, query);
      return { page, errors };
    }
    const focusedTitle = (page) => page.evaluate(() => document.activeElement?.querySelector('.search-item-title')?.textContent ?? document.activeElement?.tagName);

    it('renders only the rows near the view, and scrolling reveals every result in order', async () => {
      const { page, errors } = await openWith('wave');
      assert.deepEqual(await page.locator('.search-group-title').allTextContents(), ['Notes (12)', 'Cards (400)']);
      const rendered = await page.locator('.search-item').count();
      assert.ok(rendered < 60, `${rendered} rows in the page`);
      const seen = await page.locator('.search-palette-body').evaluate(async (body) => {
        const titles = new Map();
        for (;;) {
          for (const li of body.querySelectorAll('.search-list > li')) {
            const box = li.getBoundingClientRect();
            const view = body.getBoundingClientRect();
            if (box.bottom > view.top && box.top < view.bottom) titles.set(li.querySelector('.search-item-title').textContent, box.top + body.scrollTop);
          }
          if (body.scrollTop + body.clientHeight >= body.scrollHeight) break;
          body.scrollTop += body.clientHeight - 20;
          await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        }
        return [...titles].sort((a, b) => a[1] - b[1]).map(([t]) => t);
      });
      assert.deepEqual(seen, results);

      await page.getByRole('button', { name: 'Wave card 399' }).click();
      await page.waitForURL(server.url + '/cards');
      assert.deepEqual(errors, []);
      await page.close();
    });

    it('arrow keys and Tab step through every result across the window and the groups', async () => {
      const { page } = await openWith('wave');
      await page.keyboard.press('ArrowUp');
      assert.equal(await focusedTitle(page), 'Wave card 399', 'up from the input wraps to the last result');
      assert.equal(await page.evaluate(() => document.activeElement.closest('li').getAttribute('aria-posinset') + '/' + document.activeElement.closest('li').getAttribute('aria-setsize')), '400/400');
      await page.keyboard.press('ArrowDown');
      assert.equal(await focusedTitle(page), 'INPUT');
      await page.keyboard.press('ArrowDown');
      assert.equal(await focusedTitle(page), 'Wave note 0');
      for (let i = 1; i < 30; i++) await page.keyboard.press(i % 2 ? 'Tab' : 'ArrowDown');
      assert.equal(await focusedTitle(page), 'Wave card 17', 'Tab and ArrowDown cross from notes into cards');
      for (let i = 0; i < 20; i++) await page.keyboard.press('Shift+Tab');
      assert.equal(await focusedTitle(page), 'Wave note 9');

      // the focused row stays while the list is scrolled far away
      await page.locator('.search-palette-body').evaluate((b) => (b.scrollTop = b.scrollHeight));
      await page.waitForFunction(() => [...document.querySelectorAll('.search-item-title')].some((t) => t.textContent === 'Wave card 390'));
      assert.equal(await focusedTitle(page), 'Wave note 9');
      await page.keyboard.press('ArrowDown');
      assert.equal(await focusedTitle(page), 'Wave note 10');
      await page.keyboard.press('Enter');
      await page.waitForURL(server.url + '/knowledge?note=n10');
      await page.close();
    });
  });

  it('does not exist outside the frame', async () => {
    const { page } = await openSeeded(browser.context, server.url, '/login', { 'veskora-locale': 'en' });
    await page.waitForSelector('.login-card');
    await page.keyboard.press('Control+k');
    await page.waitForTimeout(100);
    assert.equal(await page.locator('.search-palette').count(), 0);
    await page.close();
  });
});
