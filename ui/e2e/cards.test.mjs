// The cards screen in a real browser on the web build: the manage view's
// filters, sorts, new-card form and archive actions, the windowed list, and
// the memory graph (loaded on demand, edges, detail panel, dragging).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { card, collection, launchBrowser, openSeeded, serveWebBuild, storedDB } from './frame-harness.mjs';
import { cardsCollection } from './cards-fixture.mjs';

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

async function cardsPage(db = cardsCollection(), locale = 'en') {
  const opened = await openSeeded(browser.context, server.url, '/cards', { 'veskora-locale': locale, 'veskora-sample-asked': '1', 'veskora-db-v1': db });
  // tall enough that the windowed list draws every group of the small fixture
  await opened.page.setViewportSize({ width: 1280, height: 2400 });
  await opened.page.waitForSelector('.card-group, .cards-empty');
  return opened;
}

const listed = (page) => page.locator('.preview-card').evaluateAll((els) => els.map((el) => el.dataset.cardId));
const trigger = (page, i) => page.locator('.cards-dropdown-trigger').nth(i);
const pick = async (page, dropdown, name) => {
  await trigger(page, dropdown).click();
  await page.locator('.cards-dropdown-panel .cards-dropdown-item', { hasText: name }).first().click();
};
const toast = (page) => page.locator('.toast-message').textContent();

describe('manage view', () => {
  it('lists newest first, sorts by review time, filters by project exactly and by due date', async () => {
    const db = cardsCollection();
    // a card without a due time counts as due now
    delete db.reviewCards.find((c) => c.id === 's2').nextReviewDate;
    const { page, errors } = await cardsPage(db);
    assert.deepEqual(await listed(page), ['s3', 's2', 's1', 'c5', 'c4', 'c3', 'c2', 'c1'], 'groups in order of their newest card');
    assert.equal(await page.locator('.cards-tab-count').textContent(), '9', 'the tab counts archived cards too');

    await pick(page, 2, 'By review date');
    assert.equal(await trigger(page, 2).textContent(), 'By review date');
    // s2 has no date and goes first, its group with it
    assert.equal((await listed(page))[0], 's2');

    await pick(page, 0, 'Alpha');
    assert.deepEqual((await listed(page)).sort(), ['c2', 'c3', 'c4', 's1'], 'the root project leaves out its child’s cards');
    await pick(page, 0, 'Quantum child');
    assert.deepEqual((await listed(page)).sort(), ['c1', 's2'], 'the child lists its notes’ cards and its own');

    await pick(page, 0, 'All projects');
    await trigger(page, 1).click();
    await page.getByRole('menuitemcheckbox', { name: 'Due today' }).click();
    assert.equal(await trigger(page, 1).textContent(), 'Filter · 1');
    assert.deepEqual((await listed(page)).sort(), ['c1', 'c4', 's1', 's2', 's3']);
    // one drop-down at a time, and a press outside the bar closes it
    await trigger(page, 2).click();
    assert.equal(await page.locator('.cards-dropdown-panel').count(), 1);
    await page.locator('.page-topbar-title').click();
    assert.equal(await page.locator('.cards-dropdown-panel').count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  it('searches question, answer and note title, and tells no match from an empty collection', async () => {
    const { page } = await cardsPage();
    await page.getByRole('searchbox').fill('  NEWTON ');
    assert.deepEqual((await listed(page)).sort(), ['c2', 'c3']);
    await page.getByRole('searchbox').fill('poems to');
    assert.deepEqual(await listed(page), ['c5']);
    await page.getByRole('searchbox').fill('zzz');
    assert.equal(await page.locator('.cards-empty-title').textContent(), 'No matching cards');
    await page.close();

    const empty = await cardsPage(collection());
    assert.equal(await empty.page.locator('.cards-empty-title').textContent(), 'No review cards yet');
    await empty.page.close();
  });

  it('archives with a confirmation, restores, deletes forever and clears the archive', async () => {
    const db = cardsCollection();
    db.reviewCards.push(card('z2', { projectId: 'p-b', question: 'Another archived one with a question longer than 24', archived: true }));
    const { page } = await cardsPage(db);
    await page.locator('[data-card-id="c1"]').getByRole('button', { name: 'Archive' }).click();
    assert.equal(await page.locator('.confirm-dialog-message').textContent(), '"What bends light in a le…" will leave the review queue. You can restore it anytime from the Archived filter.');
    await page.locator('.confirm-dialog').getByRole('button', { name: 'Archive' }).click();
    assert.equal(await toast(page), 'Archived — no longer reviewed');
    assert.equal((await storedDB(page)).reviewCards.find((c) => c.id === 'c1').archived, true);
    assert.equal(await page.locator('[data-card-id="c1"]').count(), 0);

    await trigger(page, 1).click();
    await page.getByRole('menuitemcheckbox', { name: 'Archived · 3' }).click();
    assert.deepEqual((await listed(page)).sort(), ['c1', 'z1', 'z2'], 'only archived cards');
    assert.equal(await page.locator('.cards-dropdown-item.danger').textContent(), 'Clear archive (3)');
    await page.locator('.page-topbar-title').click();

    await page.locator('[data-card-id="c1"]').getByRole('button', { name: 'Restore' }).click();
    assert.equal(await toast(page), 'Restored — back in the review queue');
    assert.equal((await storedDB(page)).reviewCards.find((c) => c.id === 'c1').archived, false);

    await page.locator('[data-card-id="z1"]').getByRole('button', { name: 'Delete' }).click();
    assert.equal(await page.locator('.confirm-dialog-title').textContent(), 'Delete this card permanently?');
    await page.locator('.confirm-dialog').getByRole('button', { name: 'Delete permanently' }).click();
    assert.equal(await toast(page), 'Permanently deleted');
    assert.equal((await storedDB(page)).reviewCards.some((c) => c.id === 'z1'), false);

    await trigger(page, 1).click();
    await page.locator('.cards-dropdown-item.danger').click();
    assert.equal(await page.locator('.confirm-dialog-title').textContent(), 'Clear archive (1)?');
    await page.locator('.confirm-dialog').getByRole('button', { name: 'Delete all' }).click();
    assert.equal(await toast(page), 'Archive cleared — 1 cards deleted');
    const stored = await storedDB(page);
    assert.equal(stored.reviewCards.some((c) => c.archived), false);
    assert.equal(stored.reviewCards.length, 8);
    await page.close();
  });

  it('refuses a card without a project, keeping the form, then creates it at the top', async () => {
    const { page } = await cardsPage();
    await page.getByRole('button', { name: 'New card' }).click();
    await page.locator('.cards-new-question').fill('  What is 15 × 6? ');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement?.className), 'cards-new-answer', 'Enter moves to the answer');
    await page.keyboard.press('Enter');
    assert.equal(await toast(page), 'Please enter an answer');
    await page.locator('.cards-new-answer').fill('90');
    await page.keyboard.press('Enter');
    assert.equal(await toast(page), 'Please select a project');
    assert.equal(await page.locator('.cards-new-question').inputValue(), '  What is 15 × 6? ');
    assert.equal(await page.locator('.cards-new-answer').inputValue(), '90');

    await page.locator('.cards-new-project').selectOption({ label: '└ Quantum child' });
    await page.locator('.cards-new-difficulty').selectOption('hard');
    await page.getByRole('button', { name: 'Create card' }).click();
    assert.equal(await page.locator('.confirm-dialog-title').textContent(), 'Card created');
    const made = (await storedDB(page)).reviewCards.at(-1);
    assert.deepEqual([made.question, made.answer, made.projectId, made.noteId, made.difficulty, made.type], ['What is 15 × 6?', '90', 'p-a1', null, 'hard', 'question']);
    assert.equal((await listed(page))[0], made.id, 'newest first');
    await page.getByRole('button', { name: 'Create another' }).click();
    assert.equal(await page.locator('.cards-new-question').inputValue(), '', 'emptied for the next card, the form stays');
    assert.equal(await page.locator('.cards-new-project').inputValue(), 'p-a1');
    await page.close();
  });

  it('gives a tile handed another card by a change a closed answer and its own appearance', async () => {
    const { page } = await cardsPage();
    const first = page.locator('.preview-card').first();
    // past the first list's appearance
    await page.waitForTimeout(1100);
    await first.click();
    assert.match(await first.getAttribute('class'), /\bexpanded\b/);
    // the tiles whose appearance started since the last look
    await page.evaluate(() => {
      window.appeared = [];
      document.addEventListener('animationstart', (e) => e.target.dataset.cardId && window.appeared.push(e.target.dataset.cardId));
    });

    for (const [query, ids, note] of [
      ['newton', ['c3', 'c2'], 'a new card in the open tile’s place'],
      ['', ['s3', 's2', 's1', 'c5', 'c4', 'c3', 'c2', 'c1'], 'the opened card back in its place'],
    ]) {
      await page.evaluate(() => (window.appeared = []));
      await page.getByRole('searchbox').fill(query);
      assert.deepEqual(await listed(page), ids);
      assert.doesNotMatch(await first.getAttribute('class'), /\bexpanded\b/, note);
      await page.waitForFunction((id) => window.appeared.includes(id), ids[0], { timeout: 3000 });
    }
    await page.close();
  });

  it('draws only the tiles near the view of a long list, and reaches the last one by scrolling', async () => {
    const cards = Array.from({ length: 3000 }, (_, i) => card('k' + i, { projectId: i % 2 ? 'p-a' : 'p-b', question: `Card number ${i}` }));
    const { page } = await cardsPage(collection({ cards }));
    const drawn = await page.locator('.preview-card').count();
    assert.ok(drawn > 0 && drawn < 100, `drawn ${drawn} of 3000`);
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await page.waitForSelector('[data-card-id="k0"]');
    assert.ok((await page.locator('.preview-card').count()) < 100);
    await page.close();
  });
});

describe('memory graph', () => {
  async function openGraph(locale = 'en') {
    const opened = await cardsPage(cardsCollection(), locale);
    await opened.page.getByRole('tab', { name: /graph|图谱/ }).click();
    await opened.page.waitForSelector('.react-flow__edge', { state: 'attached' });
    return opened;
  }
  const edgeIds = (page) => page.locator('.react-flow__edge').evaluateAll((els) => els.map((el) => el.dataset.id).sort());
  const nodeIds = (page) => page.locator('.react-flow__node').evaluateAll((els) => els.map((el) => el.dataset.id).sort());

  it('opens with every node and the edges between the layers, fitted within the zoom limit', async () => {
    const { page, errors } = await openGraph();
    // the archived card has its node too: the graph shows every card
    assert.deepEqual(await nodeIds(page), ['c-c1', 'c-c2', 'c-c3', 'c-c4', 'c-c5', 'c-s1', 'c-s2', 'c-s3', 'c-z1', 'n-n-mech', 'n-n-opt', 'n-n-poem', 'n-n-waves', 'p-p-a', 'p-p-b'].sort());
    assert.deepEqual(
      await edgeIds(page),
      [
        'e-p-a-n-opt', 'e-p-a-n-mech', 'e-p-a-n-waves', 'e-p-b-n-poem',
        'e-n-opt-c1', 'e-n-mech-c2', 'e-n-mech-c3', 'e-n-waves-c4', 'e-n-poem-c5',
        'e-indep-s1', 'e-indep-s2', 'e-indep-s3', 'e-indep-z1',
      ].sort(),
    );
    const scale = await page.evaluate(() => Number(/scale\(([\d.]+)\)/.exec(document.querySelector('.react-flow__viewport').style.transform)[1]));
    assert.ok(scale > 0 && scale <= 0.9, `zoom ${scale}`);
    assert.equal(await page.locator('.react-flow__attribution').count(), 0);
    assert.equal(await page.locator('.react-flow__minimap').count(), 1);
    assert.equal(await page.locator('.mg-legend').allTextContents().then((t) => t.join('|')), 'Project2|Notes4|Cards9');

    // note layer off: cards hang from the project
    await page.locator('.mg-legend-note').click();
    await page.waitForSelector('.react-flow__edge[data-id="e-p-a-c1"]', { state: 'attached' });
    assert.equal(await page.locator('.react-flow__node[data-id^="n-"]').count(), 0);
    assert.equal(await page.locator('.mg-legend-note').getAttribute('class'), 'mg-legend mg-legend-note off');
    await page.locator('.mg-legend-project').click();
    await page.locator('.mg-legend-card').click();
    assert.equal(await page.locator('.mg-all-hidden').textContent(), 'All layers are hidden · click the legend to show them');
    assert.deepEqual(errors, []);
    await page.close();
  });

  it('shows a node’s detail on click, closes it on the canvas, and moves a dragged node with its edges', async () => {
    const { page } = await openGraph();
    await page.locator('.react-flow__node[data-id="p-p-a"]').click();
    assert.equal(await page.locator('.mg-detail-title').textContent(), 'Alpha');
    assert.equal(await page.locator('.mg-detail-sub').textContent(), '3 notes · 6 cards · 2 standalone');
    assert.equal(await page.locator('.mg-detail-link').getAttribute('href'), '/knowledge');
    await page.locator('.react-flow__node[data-id="c-c2"]').click();
    assert.equal(await page.locator('.mg-detail-kind').textContent(), 'Q&A card');
    assert.equal(await page.locator('.mg-detail-answer').textContent(), 'F = m · a');
    assert.equal(await page.locator('.mg-detail-link').textContent(), 'View note →');
    assert.equal(await page.locator('.mg-detail-link').getAttribute('href'), '/knowledge?note=n-mech');
    await page.locator('.react-flow__node[data-id="c-s3"]').click();
    assert.equal(await page.locator('.mg-detail-sub').textContent(), 'Standalone card · filed under a project, no linked note');
    assert.equal(await page.locator('.mg-detail-link').count(), 0);
    const pane = await page.locator('.react-flow__pane').boundingBox();
    await page.mouse.click(pane.x + 8, pane.y + 8);
    assert.equal(await page.locator('.mg-detail').count(), 0);

    const node = page.locator('.react-flow__node[data-id="n-n-waves"]');
    const edge = page.locator('.react-flow__edge[data-id="e-n-waves-c4"] path').first();
    const before = await node.boundingBox();
    const pathBefore = await edge.getAttribute('d');
    await page.mouse.move(before.x + before.width / 2, before.y + before.height / 2);
    await page.mouse.down();
    await page.mouse.move(before.x + before.width / 2 - 60, before.y + before.height / 2 + 80, { steps: 8 });
    await page.mouse.up();
    const moved = await node.boundingBox();
    // the first few pixels only start the drag
    assert.ok(moved.x < before.x - 40 && moved.y > before.y + 55, JSON.stringify({ before, moved }));
    assert.notEqual(await edge.getAttribute('d'), pathBefore, 'the edge follows');
    await page.close();
  });

  it('speaks Chinese', async () => {
    const { page } = await openGraph('zh');
    assert.equal(await page.locator('.mg-legend').allTextContents().then((t) => t.join('|')), '项目2|笔记4|卡片9');
    await page.locator('.react-flow__node[data-id="n-n-mech"]').click();
    assert.equal(await page.locator('.mg-detail-sub').textContent(), '2 张卡片');
    await page.close();
  });
});
