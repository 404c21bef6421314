// Review history in a real browser on the web build: a rating is logged and
// can be taken back with the key or the toast; the statistics view shows the
// day's reviews and survives a reload, since the log is stored.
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

async function review(cards, locale = 'en') {
  const opened = await openSeeded(browser.context, server.url, '/review', {
    'veskora-locale': locale,
    'veskora-sample-asked': '1',
    'veskora-db-v1': collection({ cards }),
  });
  await opened.page.waitForSelector('.review-content, .review-empty');
  return opened;
}

const shown = (page) => page.locator('.review-card-question').first().textContent();
const settled = (page) => page.waitForSelector('.review-content[aria-busy="false"]');
const seasoned = (id, extra = {}) => card(id, { repetitions: 3, intervalDays: 5, ...extra });

describe('undo and the review log', () => {
  it('logs a rating, and Ctrl+Z takes it back: schedule restored, entry gone, the card shown again', async () => {
    const { page, errors } = await review([seasoned('a'), seasoned('b')]);
    const before = (await storedDB(page)).reviewCards.find((c) => c.id === 'a');
    await page.keyboard.press('3');
    await page.waitForFunction(() => document.querySelector('.review-card-question')?.textContent === 'Question b');
    let stored = await storedDB(page);
    assert.equal(stored.reviewLog.length, 1);
    const [entry] = stored.reviewLog;
    assert.equal(entry.cardId, 'a');
    assert.equal(entry.rating, 'good');
    assert.deepEqual(entry.before, {
      repetitions: before.repetitions,
      easeFactor: before.easeFactor,
      intervalDays: before.intervalDays,
      nextReviewDate: before.nextReviewDate,
    });
    assert.equal(entry.after.repetitions, 4);
    assert.match(await page.locator('.toast-message').textContent(), /Rated "Good"/);

    await page.keyboard.press('Control+z');
    await page.waitForFunction(() => document.querySelector('.review-card-question')?.textContent === 'Question a');
    stored = await storedDB(page);
    assert.deepEqual(stored.reviewLog, []);
    assert.deepEqual(stored.reviewCards.find((c) => c.id === 'a'), before);
    assert.equal(await page.locator('.review-progress-count').textContent(), '0 / 2');
    // nothing more to take back: a second press changes nothing
    await page.keyboard.press('Control+z');
    assert.equal(await shown(page), 'Question a');
    assert.deepEqual(errors, []);
    await page.close();
  });

  it('takes back two ratings newest first, the second through the toast', async () => {
    const { page } = await review([seasoned('a'), seasoned('b'), seasoned('c')]);
    await page.keyboard.press('4');
    await settled(page);
    await page.keyboard.press('1');
    await settled(page);
    assert.equal((await storedDB(page)).reviewLog.length, 2);
    await page.locator('.toast-action').click();
    await page.waitForFunction(() => document.querySelector('.review-card-question')?.textContent === 'Question b');
    await page.keyboard.press('Control+z');
    await page.waitForFunction(() => document.querySelector('.review-card-question')?.textContent === 'Question a');
    const stored = await storedDB(page);
    assert.deepEqual(stored.reviewLog, []);
    assert.ok(stored.reviewCards.every((c) => c.repetitions === 3 && c.intervalDays === 5));
    await page.close();
  });
});

describe('statistics', () => {
  it('shows the empty state for a collection without reviews, in Chinese', async () => {
    const { page, errors } = await review([card('a')], 'zh');
    await page.getByRole('tab', { name: '统计' }).click();
    await page.waitForSelector('.stats-page');
    assert.equal(await page.locator('.stats-empty .review-empty-title').textContent(), '还没有复习记录');
    assert.equal(await page.locator('.page-topbar-title').textContent(), '复习统计');
    // the card due now is in today's forecast bar
    assert.match(await page.locator('.stats-forecast .stats-bar title').first().textContent(), /1 张到期/);
    assert.deepEqual(errors, []);
    await page.close();
  });

  it('counts the day\'s reviews, also after a reload, and explains each figure on hover', async () => {
    const { page } = await review([seasoned('a'), seasoned('b'), card('c')]);
    for (const key of ['3', '1', '4']) {
      await page.keyboard.press(key);
      await settled(page);
    }
    await page.getByRole('tab', { name: 'Statistics' }).click();
    await page.waitForSelector('.stats-page');
    const check = async () => {
      assert.equal(await page.locator('.stats-today-count').textContent(), '3');
      assert.equal(await page.locator('.stats-streak').textContent(), '1-day streak');
      assert.equal(await page.locator('.stats-cell.l4').count(), 1, "today's cell is the busiest");
      assert.match(await page.locator('.stats-cell.l4 title').textContent(), /: 3 reviews$/);
      assert.equal(await page.locator('.stats-figure[title="Share of today\'s ratings that were Again"] .stats-figure-value').textContent(), '33%');
      assert.equal(await page.locator('.stats-empty').count(), 0);
    };
    await check();
    await page.reload();
    await page.waitForSelector('.stats-page');
    await check();
    // back to the session
    await page.getByRole('tab', { name: 'Review' }).click();
    await page.waitForSelector('.review-content, .review-empty');
    await page.close();
  });
});
