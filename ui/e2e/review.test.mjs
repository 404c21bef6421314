// The review screen in a real browser on the web build: queue rules, rating
// and its 200 ms advance, archive, keyboard, focus mode and empty states.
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

async function review(cards, extra = {}) {
  const opened = await openSeeded(browser.context, server.url, '/review', {
    'veskora-locale': 'en',
    'veskora-sample-asked': '1',
    'veskora-db-v1': collection({ cards }),
    ...extra,
  });
  await opened.page.waitForSelector('.review-content, .review-empty');
  return opened;
}

const shown = (page) => page.locator('.review-card-question').first().textContent();
const navCount = (page) => page.locator('.review-nav-count').textContent();
// The rated card's 200 ms advance is over (a key pressed before is not a rating).
const settled = (page) => page.waitForSelector('.review-content[aria-busy="false"]');
const storedCard = async (page, id) => (await storedDB(page)).reviewCards.find((c) => c.id === id);

// Several days of interval already: a "good" sends the card out of the due list.
const seasoned = (id, extra = {}) => card(id, { repetitions: 3, intervalDays: 5, ...extra });

describe('review queue and rating', () => {
  it('offers every unarchived card for practice when none is due, and rates them', async () => {
    // Seasoned cards: a rating sends each days ahead, so none turns due again.
    const { page, errors } = await review([seasoned('a', { dueIn: 3 }), seasoned('b', { dueIn: 4 }), seasoned('c', { dueIn: 5 }), card('z', { dueIn: 1, archived: true })]);
    assert.equal(await navCount(page), '1 / 3');
    await page.keyboard.press('3');
    await page.waitForFunction(() => document.querySelector('.review-nav-count')?.textContent === '2 / 3');
    assert.equal((await storedCard(page, 'a')).repetitions, 4);
    assert.deepEqual(errors, []);
    await page.close();
  });

  it('shows the filtered empty state for a project with nothing due', async () => {
    const { page } = await review([card('a'), card('b', { projectId: 'p-b', dueIn: 3 })]);
    const tabs = await page.locator('.cards-tab').allTextContents();
    assert.deepEqual(tabs, ['All2', 'Alpha1', 'Beta1']);
    await page.getByRole('tab', { name: /Beta/ }).click();
    assert.equal(await page.locator('.review-empty-title').textContent(), 'No cards due in this project');
    assert.equal(await page.locator('.review-empty-desc').textContent(), 'Pick another project, or check back later');
    assert.equal(await page.locator('.page-topbar .btn').count(), 0, 'no focus-mode button in the empty state');
    await page.close();
  });

  it('keeps a new card rated good in the queue and moves on after 200 ms', async () => {
    const { page } = await review([card('a'), card('b')]);
    const before = Date.now();
    await page.locator('.btn-good').click();
    assert.equal(await shown(page), 'Question a', 'the rated card stays up until the advance');
    await page.waitForFunction(() => document.querySelector('.review-card-question')?.textContent === 'Question b');
    assert.ok(Date.now() - before >= 200);
    const a = await storedCard(page, 'a');
    assert.equal(a.intervalDays, 1);
    assert.equal(a.lastReview, 'Just now');
    assert.equal(a.nextReview, 'Tomorrow');
    assert.equal(await navCount(page), '2 / 2', 'the one-day card is still due within 24 hours');
    await page.close();
  });

  it('passes over no card: A, B, C each rated out of the queue in turn, then practice', async () => {
    const { page } = await review([seasoned('a'), seasoned('b'), seasoned('c')]);
    const seen = [];
    for (let i = 0; i < 3; i++) {
      seen.push(await shown(page));
      await page.keyboard.press('3');
      await page.waitForFunction((n) => document.querySelector('.review-progress-count')?.textContent.startsWith(n + ' /'), i + 1);
      await page.waitForTimeout(250);
    }
    assert.deepEqual(seen, ['Question a', 'Question b', 'Question c']);
    // Nothing is due any more, so every card is back for practice.
    assert.equal(await navCount(page), '3 / 3');
    await page.close();
  });

  it('on the last card: holds the index on the last entry and shows the last remaining due card', async () => {
    const { page } = await review([seasoned('a'), seasoned('b'), seasoned('c')]);
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    assert.equal(await navCount(page), '3 / 3');
    // The queue shrinks at once and the index follows 200 ms later: the empty
    // state must not show in between.
    await page.evaluate(() => {
      window.sawEmpty = false;
      new MutationObserver(() => {
        if (document.querySelector('.review-empty')) window.sawEmpty = true;
      }).observe(document.body, { childList: true, subtree: true });
    });
    await page.keyboard.press('4');
    await page.waitForFunction(() => document.querySelector('.review-nav-count')?.textContent === '2 / 2');
    assert.equal(await shown(page), 'Question b');
    await settled(page);
    assert.equal(await page.evaluate(() => window.sawEmpty), false);
    await page.keyboard.press('4');
    await page.waitForFunction(() => document.querySelector('.review-nav-count')?.textContent === '1 / 1');
    assert.equal(await shown(page), 'Question a');
    await settled(page);
    await page.keyboard.press('4');
    // The due list is empty now: the practice queue follows the rated card.
    await page.waitForFunction(() => document.querySelector('.review-nav-count')?.textContent === '2 / 3');
    assert.equal(await shown(page), 'Question b');
    await page.close();
  });

  it('a second rating key inside the 200 ms wait rates nothing: the next card is not yet shown', async () => {
    const { page } = await review([seasoned('a'), seasoned('b')]);
    await page.evaluate(async () => {
      const key = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: '3', bubbles: true }));
      key();
      key();
      // Once more after the screen has drawn the rated state.
      await new Promise((r) => setTimeout(r, 50));
      key();
    });
    await page.waitForFunction(() => document.querySelector('.review-progress-count')?.textContent === '1 / 1');
    await page.waitForTimeout(250);
    assert.equal(await page.locator('.review-progress-count').textContent(), '1 / 1');
    assert.equal((await storedCard(page, 'a')).repetitions, 4);
    assert.equal((await storedCard(page, 'b')).repetitions, 3, 'b was never rated');
    await page.close();
  });

  it('turns question cards with Space but not reading cards, which 3 still rates', async () => {
    const { page } = await review([card('q'), card('r', { type: 'article' })]);
    await page.keyboard.press(' ');
    assert.equal(await page.locator('.flip-card-inner.flipped').count(), 1);
    await page.keyboard.press(' ');
    assert.equal(await page.locator('.flip-card-inner.flipped').count(), 0);
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.locator('.static-card').count(), 1);
    const scroll = await page.evaluate(() => window.scrollY);
    await page.keyboard.press(' ');
    assert.equal(await page.locator('.flipped').count(), 0);
    assert.equal(await page.evaluate(() => window.scrollY), scroll, 'Space does not scroll the page');
    await page.keyboard.press('3');
    await page.waitForFunction(() => true);
    await page.waitForTimeout(50);
    assert.equal((await storedCard(page, 'r')).repetitions, 1);
    await page.close();
  });

  it('previews the interval that the rating then stores', async () => {
    const { page } = await review([card('a', { repetitions: 2, intervalDays: 3, easeFactor: 2.5 })]);
    const previews = await page.locator('.grade-interval').allTextContents();
    assert.deepEqual(previews, ['in 14 min', 'in 7 days', 'in 8 days', 'in 8 days']);
    await page.keyboard.press('2');
    await page.waitForTimeout(50);
    const stored = await storedCard(page, 'a');
    assert.equal(stored.intervalDays, 7);
    assert.equal(stored.repetitions, 3);
    await page.close();
  });

  it('estimates minutes left from the queue and the cards rated', async () => {
    const { page } = await review(Array.from({ length: 10 }, (_, i) => card('c' + i)));
    assert.equal(await page.locator('.review-eta').textContent(), '~7 min left');
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press('1'); // "again" keeps each card due
      await page.waitForFunction((n) => document.querySelector('.review-progress-count')?.textContent === `${n} / 10`, i + 1);
      await page.waitForTimeout(220);
    }
    assert.equal(await page.locator('.review-eta').textContent(), '~5 min left');
    assert.equal(await page.locator('.review-progress-fill').evaluate((el) => el.style.width), '30%');
    await page.close();
  });
});

describe('archive from the review', () => {
  it('keeps the position on the card that moves in, and toasts for 2000 ms', async () => {
    const { page } = await review([card('a'), card('b'), card('c')]);
    await page.keyboard.press('ArrowRight');
    await page.locator('.review-archive').click();
    const dialog = page.locator('.confirm-dialog-box');
    assert.match(await dialog.locator('.confirm-dialog-message').textContent(), /^"Question b" will leave the review queue/);
    // Escape is the cancel path: nothing archived.
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.confirm-dialog').count(), 0);
    assert.equal((await storedCard(page, 'b')).archived, undefined);

    await page.locator('.review-archive').click();
    await page.locator('.confirm-dialog .btn-danger').click();
    assert.equal((await storedCard(page, 'b')).archived, true);
    assert.equal(await shown(page), 'Question c');
    assert.equal(await navCount(page), '2 / 2');
    assert.equal(await page.locator('.toast').textContent(), 'Archived "Question b"… — no longer reviewed');
    await page.close();
  });

  it('leads to the empty state when the only card is archived; a backdrop click cancels', async () => {
    const { page } = await review([card('only', { question: 'A question far longer than twenty-four characters' })]);
    await page.locator('.review-archive').click();
    assert.match(await page.locator('.confirm-dialog-message').textContent(), /^"A question far longer th…" will/);
    await page.mouse.click(5, 5); // the overlay, outside the box
    assert.equal(await page.locator('.confirm-dialog').count(), 0);
    await page.locator('.review-archive').click();
    await page.locator('.confirm-dialog .btn-danger').click();
    assert.equal(await page.locator('.review-empty-title').textContent(), 'No review cards yet');
    await page.close();
  });

  it('a second toast 1.5 s after the first stays its full 2000 ms', async () => {
    const { page } = await review([card('a'), card('b'), card('c')]);
    const archive = async () => {
      await page.locator('.review-archive').click();
      await page.locator('.confirm-dialog .btn-danger').click();
      return Date.now();
    };
    await archive();
    await page.waitForTimeout(1500);
    const second = await archive();
    assert.match(await page.locator('.toast').textContent(), /Question b/);
    await page.waitForTimeout(Math.max(0, second + 1700 - Date.now()));
    assert.equal(await page.locator('.toast').count(), 1, 'the first toast\'s timer must not clear the second');
    await page.waitForSelector('.toast', { state: 'detached', timeout: 1500 });
    assert.ok(Date.now() - second >= 1900);
    await page.close();
  });
});

describe('focus mode', () => {
  it('shares the card and index, rates and leaves with Escape', async () => {
    const { page } = await review([seasoned('a'), seasoned('b')]);
    await page.locator('.page-topbar .btn-primary').click();
    const focus = page.locator('.review-focus');
    assert.equal(await focus.locator('.review-focus-count').textContent(), '1 / 2');
    assert.equal(await focus.locator('.review-card-source').count(), 0, 'no source line in focus mode');
    await page.keyboard.press('ArrowRight');
    assert.equal(await focus.locator('.review-focus-count').textContent(), '2 / 2');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.review-focus').count(), 0);
    assert.equal(await navCount(page), '2 / 2');
    await page.close();
  });
});

describe('storage full', () => {
  it('keeps the rating in memory and shows a lasting warning with an export', async () => {
    const { page } = await review([card('a'), card('b')]);
    await page.evaluate(() => {
      IDBObjectStore.prototype.put = function () {
        throw new DOMException('full', 'QuotaExceededError');
      };
    });
    await page.keyboard.press('3');
    const warning = page.locator('.save-warning');
    await warning.waitFor();
    await page.waitForTimeout(2500);
    assert.equal(await warning.count(), 1, 'the warning does not time out');
    const download = page.waitForEvent('download');
    await warning.getByRole('button', { name: 'Export data' }).click();
    const file = await download;
    assert.match(file.suggestedFilename(), /^veskora-export-\d{4}-\d{2}-\d{2}\.json$/);
    const body = JSON.parse(await (await import('node:fs/promises')).readFile(await file.path(), 'utf8'));
    assert.equal(body.reviewCards.find((c) => c.id === 'a').repetitions, 1, 'the export holds the unsaved rating');
    await page.close();
  });
});
