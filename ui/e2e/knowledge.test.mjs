// The knowledge screen in a real browser on the web build: tree and list
// rules, the `note` link, editing and its refusals, card mode, hostile note
// bodies, note delete with undo, project cascade delete, and a list of
// ten thousand notes.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { card, collection, launchBrowser, openSeeded, serveWebBuild, storedDB } from './frame-harness.mjs';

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

const DAY = 86_400_000;
const daysAgo = (d) => new Date(Date.now() - d * DAY).toISOString();

function note(id, projectId, fields = {}) {
  return {
    id,
    title: `Note ${id}`,
    excerpt: `Excerpt ${id}`,
    source: 'manual',
    projectId,
    tags: [],
    status: 'archived',
    createdAt: daysAgo(0),
    favorite: false,
    content: `Body of ${id}, long enough to offer.`,
    ...fields,
  };
}

// Alpha (p-a) has the child "Quantum child" (p-a1); Beta (p-b) stands alone.
const NOTES = [
  note('a', 'p-a', { createdAt: daysAgo(2), favorite: true }),
  note('a1', 'p-a1', { createdAt: daysAgo(1), title: 'Child note' }),
  note('b', 'p-b', { createdAt: daysAgo(0) }),
];

async function knowledge({ notes = NOTES, cards = [], path = '/knowledge', locale = 'en', projects } = {}) {
  const db = collection({ notes, cards });
  if (projects) db.projects = projects;
  const opened = await openSeeded(browser.context, server.url, path, {
    'veskora-locale': locale,
    'veskora-sample-asked': '1',
    'veskora-db-v1': db,
  });
  await opened.page.waitForSelector('.kb-layout');
  return opened;
}

const titles = (page) => page.locator('.note-card-title').allTextContents();
const treeRow = (page, name) => page.locator('.tree-item-header', { hasText: name });
const panel = (page) => page.locator('.detail-panel');
const toastText = (page) => page.locator('.toast-message').textContent();
const storedNote = async (page, id) => (await storedDB(page)).notes.find((n) => n.id === id);

describe('tree and list', () => {
  it('lists a root with its children, counts only its own notes, and filters favourites', async () => {
    const { page, errors } = await knowledge();
    assert.deepEqual(await titles(page), ['Note b', 'Child note', 'Note a'], 'newest first');
    assert.equal(await treeRow(page, 'Alpha').locator('.tree-count').textContent(), '1');
    await treeRow(page, 'Alpha').locator('.tree-item-main').click();
    assert.deepEqual(await titles(page), ['Child note', 'Note a']);
    assert.deepEqual(await page.locator('.kb-tab-count').allTextContents(), ['2', '1']);
    // the click expanded Alpha: its child lists only its own note
    await treeRow(page, 'Quantum child').locator('.tree-item-main').click();
    assert.deepEqual(await titles(page), ['Child note']);
    await page.locator('.tree-all').click();
    await page.getByRole('tab', { name: /Favorites/ }).click();
    assert.deepEqual(await titles(page), ['Note a']);
    assert.deepEqual(errors, []);
    await page.close();
  });

  it('opens a note of a child project from the address, selecting the child and expanding its parent', async () => {
    const { page } = await knowledge({ path: '/knowledge?note=a1' });
    await page.waitForSelector('.detail-panel.open');
    assert.equal(await panel(page).locator('.detail-title').textContent(), 'Child note');
    assert.match(await treeRow(page, 'Quantum child').getAttribute('class'), /active/);
    assert.equal(await treeRow(page, 'Alpha').locator('.tree-item-main').getAttribute('aria-expanded'), 'true');
    assert.deepEqual(await titles(page), ['Child note']);
    await page.close();
  });

  it('shows dates in Chinese: yesterday, and the stored text without its year after a week', async () => {
    const { page } = await knowledge({ locale: 'zh', notes: [note('y', 'p-a', { createdAt: daysAgo(1) }), note('old', 'p-a', { createdAt: '2024-02-03 08:15' })] });
    assert.deepEqual(await page.locator('.note-card-date').allTextContents(), ['昨天', '02-03 08:15']);
    await page.close();
  });
});

describe('editing', () => {
  it('refuses a blank title keeping the input, keeps the project on "Uncategorized", and splits tags at both commas', async () => {
    const { page } = await knowledge();
    await page.locator('.note-card', { hasText: 'Child note' }).click();
    await panel(page).getByRole('button', { name: 'Edit', exact: true }).click();
    const title = panel(page).locator('.edit-title');
    await title.fill('   ');
    await panel(page).locator('.tag-chip-input').fill('react');
    await page.locator('.rich-editor').click();
    await page.keyboard.type(' typed text');
    await panel(page).getByRole('button', { name: 'Save', exact: true }).click();
    assert.equal(await toastText(page), 'Title cannot be empty');
    assert.equal(await title.inputValue(), '   ', 'the refused input stays');
    assert.match(await page.locator('.rich-editor').textContent(), /typed text/);

    await title.fill('  Renamed  ');
    await panel(page).getByRole('button', { name: 'Project' }).click();
    await page.getByRole('option', { name: 'Uncategorized' }).click();
    await panel(page).locator('.tag-chip-input').fill('');
    await panel(page).locator('.tag-chip-input').pressSequentially('one，two, three');
    await panel(page).getByRole('button', { name: 'Save', exact: true }).click();
    assert.equal(await toastText(page), 'Note saved');
    const saved = await storedNote(page, 'a1');
    assert.equal(saved.title, 'Renamed');
    assert.equal(saved.projectId, 'p-a1');
    assert.deepEqual(saved.tags, ['one', 'two', 'three']);
    assert.match(saved.content, /typed text/);
    await page.close();
  });

  it('shows on its list card and tabs what the panel changed: favourite, title and tags', async () => {
    const { page } = await knowledge();
    const card = page.locator('.note-rows > li').first().locator('.note-card');
    assert.equal(await card.locator('.note-card-title').textContent(), 'Note b');
    await card.click();
    for (const starred of [true, false]) {
      await panel(page).locator('.detail-fav').click();
      await page.waitForFunction((on) => !!document.querySelector('.note-rows > li[data-row="0"] .note-card-star') === on, starred);
      assert.equal(await card.locator('.note-card-star').count(), starred ? 1 : 0);
      // the favourites tab counts it too ("Note a" is one already)
      assert.equal(await page.locator('.kb-tab-count').nth(1).textContent(), starred ? '2' : '1');
    }
    await panel(page).getByRole('button', { name: 'Edit', exact: true }).click();
    await panel(page).locator('.edit-title').fill('Retitled');
    await panel(page).locator('.tag-chip-input').pressSequentially('first, second');
    await panel(page).getByRole('button', { name: 'Save', exact: true }).click();
    assert.equal(await toastText(page), 'Note saved');
    assert.equal(await card.locator('.note-card-title').textContent(), 'Retitled');
    assert.deepEqual(await card.locator('.note-tag').allTextContents(), ['first', 'second']);
    await page.close();
  });

  it('creates a note first in the list, and drops a cancelled draft', async () => {
    const { page } = await knowledge();
    await page.getByRole('button', { name: 'New note' }).click();
    await page.locator('.edit-title').fill('Draft to drop');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.detail-panel:not(.open)');
    assert.equal((await storedDB(page)).notes.length, 3);

    await treeRow(page, 'Beta').locator('.tree-item-main').click();
    await page.getByRole('button', { name: 'New note' }).click();
    assert.equal(await page.locator('.edit-title').inputValue(), '', 'the dropped draft is gone');
    await page.locator('.edit-title').fill('Fresh');
    await page.locator('.rich-editor').click();
    await page.keyboard.type('Hello **there**');
    await panel(page).getByRole('button', { name: 'Save', exact: true }).click();
    assert.equal(await toastText(page), 'Note created');
    const first = (await storedDB(page)).notes[0];
    assert.equal(first.title, 'Fresh');
    assert.equal(first.projectId, 'p-b', 'filed under the selected project');
    assert.equal(first.excerpt, 'Hello **there**'.replace(/\*/g, ''));
    assert.deepEqual(await titles(page), ['Fresh', 'Note b']);
    await page.close();
  });
});

describe('card mode', () => {
  it('refuses blank fields, inserts from the source, saves, and leaves by Escape one layer at a time', async () => {
    const { page } = await knowledge({ notes: [note('c', 'p-a', { content: '## Heading here\n\nFirst paragraph.\n\nSecond paragraph.' })] });
    await page.locator('.note-card').click();
    await panel(page).getByRole('button', { name: 'Make cards' }).click();
    await panel(page).getByRole('button', { name: 'Save card' }).click();
    assert.equal(await toastText(page), 'Question cannot be empty');
    await page.locator('.card-question').fill('Why?');
    await panel(page).getByRole('button', { name: 'Save card' }).click();
    assert.equal(await toastText(page), 'Answer cannot be empty');
    assert.equal(await page.locator('.card-question').inputValue(), 'Why?');

    const paras = page.locator('.card-src-para');
    assert.equal(await paras.count(), 3);
    await paras.nth(1).hover();
    await paras.nth(1).getByRole('button', { name: /Insert/ }).click();
    await paras.nth(2).hover();
    await paras.nth(2).getByRole('button', { name: /Insert/ }).click();
    assert.equal(await page.locator('.card-answer').inputValue(), 'First paragraph.\nSecond paragraph.');
    await page.getByRole('radio', { name: 'Hard' }).click();
    await panel(page).getByRole('button', { name: 'Save card' }).click();
    await page.getByRole('dialog', { name: 'Card created' }).getByRole('button', { name: 'Make another' }).click();
    assert.equal(await page.locator('.card-question').inputValue(), '', 'values reset for the next card');
    const saved = (await storedDB(page)).reviewCards;
    assert.equal(saved.length, 1);
    assert.deepEqual(
      { noteId: saved[0].noteId, noteTitle: saved[0].noteTitle, type: saved[0].type, difficulty: saved[0].difficulty, lastReview: saved[0].lastReview, nextReview: saved[0].nextReview },
      { noteId: 'c', noteTitle: 'Note c', type: 'question', difficulty: 'hard', lastReview: 'New', nextReview: 'Today' },
    );

    await page.keyboard.press('Escape');
    await page.waitForSelector('.detail-panel.open:not(.card-mode)');
    assert.equal(await panel(page).locator('.detail-card-q').textContent(), 'Why?');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.detail-panel:not(.open)');
    await page.close();
  });
});

// Every way in which a stored body could run code or take the page over.
const HOSTILE = [
  '<p>Visible hostile paragraph text.</p>',
  '<img src="img/pwn.png" onerror="window.__pwned=1">',
  '<p><a href="javascript:window.__pwned=1">bad link</a></p>',
  '<svg onload="window.__pwned=1"><circle r="40"></circle></svg>',
  '<iframe srcdoc="&lt;script&gt;parent.__pwned=1&lt;/script&gt;"></iframe>',
  '<style>body{display:none!important}.kb-layout{visibility:hidden}</style>',
  '<div class="detail-overlay open" style="position:fixed;inset:0;z-index:9999">cover</div>',
  '<script>window.__pwned=1</script>',
].join('');

describe('hostile note bodies', () => {
  it('run nothing, request nothing broken and leave the page usable, in view mode and beside the card form', async () => {
    const { page, errors } = await knowledge({ notes: [note('h', 'p-a', { content: HOSTILE }), note('ok', 'p-b')] });
    const requested = [];
    page.on('request', (r) => requested.push(r.url()));
    const dialogs = [];
    page.on('dialog', (d) => {
      dialogs.push(d.message());
      void d.dismiss();
    });
    const usable = () =>
      page.evaluate(() => {
        const style = getComputedStyle(document.body);
        return {
          pwned: window.__pwned ?? null,
          bodyShown: style.display !== 'none',
          layoutShown: getComputedStyle(document.querySelector('.kb-layout')).visibility === 'visible',
          styles: document.querySelectorAll('.note-body style, .note-body svg, .note-body iframe, .note-body script, .note-body [style]').length,
        };
      });

    await page.locator('.note-card', { hasText: 'Note h' }).click();
    await page.locator('.detail-panel.open .note-body').waitFor();
    assert.match(await panel(page).locator('.note-body').textContent(), /Visible hostile paragraph text/);
    assert.equal(await panel(page).locator('.sanitized-img-note').textContent(), '[Image：Image]');
    assert.equal(await panel(page).locator('.note-body a').getAttribute('href'), null);
    await panel(page).locator('.note-body a').click();
    assert.deepEqual(await usable(), { pwned: null, bodyShown: true, layoutShown: true, styles: 0 });

    await panel(page).getByRole('button', { name: 'Make cards' }).click();
    await page.locator('.card-src-body').waitFor();
    assert.match(await page.locator('.card-src-body').textContent(), /Visible hostile paragraph text/);
    assert.deepEqual(await usable(), { pwned: null, bodyShown: true, layoutShown: true, styles: 0 });

    // still usable: leave card mode, close the panel, open another note
    await page.keyboard.press('Escape');
    await panel(page).getByRole('button', { name: 'Back' }).click();
    await page.locator('.note-card', { hasText: 'Note ok' }).click();
    assert.equal(await panel(page).locator('.detail-title').textContent(), 'Note ok');
    assert.deepEqual(dialogs, []);
    assert.deepEqual(errors, []);
    assert.deepEqual(requested.filter((u) => u.includes('pwn')), [], 'no request for the unresolvable image');
    await page.close();
  });

  it('resolves a relative image against the note source address', async () => {
    const { page } = await knowledge({ notes: [note('i', 'p-a', { content: '![logo](img/logo.png)', sourceUrl: 'https://example.test/posts/1' })] });
    await page.route('https://example.test/**', (route) => route.fulfill({ status: 204 }));
    await page.locator('.note-card').click();
    assert.equal(await panel(page).locator('.note-body img').getAttribute('src'), 'https://example.test/posts/img/logo.png');
    await page.close();
  });
});

describe('deleting', () => {
  const withCards = () => ({
    notes: NOTES,
    cards: [card('c1', { noteId: 'a', projectId: null }), card('keep', { noteId: 'b', projectId: null }), card('c2', { noteId: 'a', projectId: null })],
  });

  it('restores a note and both its cards on Undo within five seconds', async () => {
    const { page, errors } = await knowledge(withCards());
    await page.locator('.note-card', { hasText: 'Note a' }).click();
    await panel(page).getByRole('button', { name: 'Delete note' }).click();
    assert.equal(await page.locator('.confirm-dialog-message').textContent(), '"Note a" will be deleted along with 2 related review cards. This cannot be undone.');
    await page.getByRole('button', { name: 'Delete', exact: true }).click();
    assert.equal(await toastText(page), 'Deleted note and 2 related cards');
    assert.deepEqual(await titles(page), ['Note b', 'Child note']);
    assert.equal((await storedDB(page)).reviewCards.length, 1);
    await page.locator('.toast-action').click();
    assert.equal(await toastText(page), 'Delete undone — note and related cards restored');
    const db = await storedDB(page);
    assert.equal(db.notes[0].id, 'a');
    assert.deepEqual(db.reviewCards.map((c) => c.id), ['c1', 'c2', 'keep']);
    assert.deepEqual(await titles(page), ['Note b', 'Child note', 'Note a']);
    assert.deepEqual(errors, []);
    await page.close();
  });

  it('offers no undo after five seconds; the note stays deleted', async () => {
    const { page } = await knowledge(withCards());
    await page.locator('.note-card', { hasText: 'Note a' }).click();
    await panel(page).getByRole('button', { name: 'Delete note' }).click();
    await page.getByRole('button', { name: 'Delete', exact: true }).click();
    await page.locator('.toast-action').waitFor();
    // a margin for a loaded machine: the toast appeared before waitFor saw it
    await page.waitForTimeout(3000);
    assert.equal(await page.locator('.toast-action').count(), 1, 'still offered after three seconds');
    await page.locator('.toast').waitFor({ state: 'detached', timeout: 4000 });
    const db = await storedDB(page);
    assert.equal(db.notes.some((n) => n.id === 'a'), false);
    assert.deepEqual(db.reviewCards.map((c) => c.id), ['keep']);
    await page.close();
  });

  it('cascades a root project with two children and reports the counts', async () => {
    const projects = [
      {
        id: 'p-a',
        name: 'Alpha',
        color: '#6366f1',
        noteCount: 0,
        children: [
          { id: 'p-a1', name: 'Quantum child', color: '#8b5cf6', noteCount: 0 },
          { id: 'p-a2', name: 'Second child', color: '#8b5cf6', noteCount: 0 },
        ],
      },
      { id: 'p-b', name: 'Beta', color: '#22c55e', noteCount: 0, children: [] },
    ];
    const notes = [...NOTES, note('a2', 'p-a2')];
    const cards = [card('n', { noteId: 'a1', projectId: null }), card('ind', { noteId: null, projectId: 'p-a2' }), card('other', { noteId: 'b', projectId: 'p-a' })];
    const { page } = await knowledge({ notes, cards, projects });
    await treeRow(page, 'Alpha').locator('.tree-item-main').click();
    await treeRow(page, 'Alpha').locator('.tree-del').click();
    assert.equal(await page.locator('.confirm-dialog-title').textContent(), 'Delete project "Alpha"?');
    assert.match(await page.locator('.confirm-dialog-message').textContent(), /cascade-delete 2 subprojects, 3 notes and 2 cards/);
    await page.getByRole('button', { name: 'Delete', exact: true }).click();
    assert.equal(await toastText(page), 'Deleted "Alpha": 3 projects, 3 notes, 2 cards');
    assert.match(await page.locator('.tree-all').getAttribute('class'), /active/, 'the selection went with the project');
    assert.deepEqual(await titles(page), ['Note b']);
    const db = await storedDB(page);
    assert.deepEqual(db.projects.map((p) => p.id), ['p-b']);
    assert.deepEqual(db.reviewCards.map((c) => c.id), ['other']);
    await page.close();
  });
});

describe('projects', () => {
  it('creates a child project, selected, under its expanded parent; a blank name is refused', async () => {
    const { page } = await knowledge();
    await page.getByRole('button', { name: 'New project' }).first().click();
    const name = page.getByRole('textbox', { name: /Project name/ });
    await page.getByRole('button', { name: 'Create project' }).click();
    assert.equal(await page.locator('.project-dialog-box').count(), 1, 'a blank name keeps the dialog');
    await name.fill('  Gamma  ');
    await page.getByRole('radio', { name: '#ec4899' }).click();
    await page.locator('.project-dialog-box select').selectOption('p-b');
    await name.press('Enter');
    assert.equal(await toastText(page), 'Project "Gamma" created');
    assert.match(await treeRow(page, 'Gamma').getAttribute('class'), /active/);
    assert.equal(await treeRow(page, 'Beta').locator('.tree-item-main').getAttribute('aria-expanded'), 'true');
    const beta = (await storedDB(page)).projects.find((p) => p.id === 'p-b');
    assert.deepEqual(beta.children.map((c) => [c.name, c.color]), [['Gamma', '#ec4899']]);
    await page.close();
  });
});

describe('ten thousand notes', () => {
  it('renders only the rows near the view, keeps their order for Tab and the arrow keys, and opens a deep one', async () => {
    const notes = Array.from({ length: 10_000 }, (_, i) => note(`m${i}`, i % 2 ? 'p-a' : 'p-b', { createdAt: new Date(Date.UTC(2025, 0, 1) - i * 60_000).toISOString(), title: `Many ${i}` }));
    const { page } = await knowledge({ notes, path: '/knowledge?note=m9000' });
    await page.waitForSelector('.detail-panel.open');
    assert.equal(await panel(page).locator('.detail-title').textContent(), 'Many 9000');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.detail-panel:not(.open)');
    await page.locator('.tree-all').click();

    const rows = page.locator('.note-rows > li');
    assert.ok((await rows.count()) < 60, `rendered ${await rows.count()} rows`);
    assert.equal(await rows.first().getAttribute('aria-setsize'), '10000');
    await page.locator('.note-card').first().focus();
    for (let i = 0; i < 12; i++) await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => document.activeElement.querySelector('.note-card-title').textContent), 'Many 12');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.querySelector('.note-card-title')?.textContent), 'Many 13');

    await page.locator('.kb-note-list').evaluate((el) => (el.scrollTop = el.scrollHeight / 2));
    await page.waitForFunction(() => [...document.querySelectorAll('.note-card-title')].some((e) => e.textContent === 'Many 5000'));
    assert.ok((await rows.count()) < 60);
    // DOM order is list order, so reading order is too
    const order = await rows.evaluateAll((lis) => lis.map((li) => Number(li.getAttribute('aria-posinset'))));
    assert.deepEqual(order, [...order].sort((a, b) => a - b));
    await page.close();
  });

  it('shows another project from its top in the same rows, with the entrance again and the order intact', async () => {
    const notes = Array.from({ length: 10_000 }, (_, i) => note(`m${i}`, i % 2 ? 'p-a' : 'p-b', { createdAt: new Date(Date.UTC(2025, 0, 1) - i * 60_000).toISOString(), title: `Many ${i}` }));
    const { page } = await knowledge({ notes });
    const list = page.locator('.kb-note-list');
    const rows = page.locator('.note-rows > li');
    const firstTitle = () => page.locator('.note-card-title').first().textContent();
    // name of the project, its first note, how many it lists
    for (const [name, first, count] of [
      ['Alpha', 'Many 1', '5000'],
      ['Beta', 'Many 0', '5000'],
      ['Alpha', 'Many 1', '5000'],
    ]) {
      await list.evaluate((el) => (el.scrollTop = el.scrollHeight / 2));
      await page.waitForFunction(() => !document.querySelector('.note-rows > li[data-row="6"]'));
      await page.evaluate(() => (window.lastEntrance = document.querySelector('.note-card.appear').getAnimations()[0]));
      await treeRow(page, name).locator('.tree-item-main').click();
      await page.waitForFunction((n) => document.querySelector('.note-card-project-name')?.textContent === n, name);
      assert.equal(await list.evaluate((el) => el.scrollTop), 0, `${name} starts at its top`);
      assert.equal(await firstTitle(), first);
      assert.equal(await rows.first().getAttribute('aria-setsize'), count);
      // the first screenful fades in again
      assert.ok(await page.evaluate(() => document.querySelector('.note-card.appear').getAnimations()[0] !== window.lastEntrance), `${name} replays the entrance`);
      const order = await rows.evaluateAll((lis) => lis.map((li) => Number(li.getAttribute('aria-posinset'))));
      assert.deepEqual(order, [...order].sort((a, b) => a - b));
      const titles = await page.locator('.note-card-title').allTextContents();
      assert.ok(titles.every((t) => Number(t.slice(5)) % 2 === (name === 'Alpha' ? 1 : 0)), `${name} lists only its notes: ${titles.join(', ')}`);
    }
    await page.close();
  });
});
