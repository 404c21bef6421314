// The inbox inside the real desktop host on a private two-monitor X server:
// a region screenshot comes back through "ocr-result" into the edit stage and
// on into the inbox, and a chosen image file is read by the host's ocr_image
// without the in-page engine ever loading.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { captureRegion, openInboxApp, openScreenshotPanel as openPanel } from './inbox-app.mjs';
import { waitFor } from './webdriver.mjs';
import { CAPTURE_TITLE, windowCount, xWindowOn } from './x-desktop.mjs';

describe('inbox in the desktop app', () => {
  let app;
  let x;
  let session;

  const stageText = () => session.execute("const e = document.querySelector('.capture-edit-stage .rich-editor'); return e ? e.textContent : null");
  // The inbox as the host stores it: the page's pending save flushed, then the
  // "i" list read back from the entries (the layout of ui/src/lib/store/records.ts).
  const storedItems = async () => {
    await session.executeAsync('const done = arguments[arguments.length - 1]; window.__veskoraFlush().then(done, () => done(false));');
    const { value, error } = await session.invoke('store_load', {});
    assert.equal(error, undefined);
    const entries = new Map(value.entries);
    const order = JSON.parse(entries.get('o/i') ?? '[]');
    return order.flatMap((id) => JSON.parse(entries.get(`k/i/${id}`)));
  };
  const openScreenshotPanel = () => openPanel(session);

  before(async () => {
    app = await openInboxApp({ locale: 'en' });
    ({ x, session } = app);
  });
  after(() => app?.close());

  it('a region screenshot opens in the edit stage with the recognised text and is collected', async () => {
    assert.equal(await waitFor(openScreenshotPanel, { what: 'the screenshot panel' }), true);
    assert.equal(await session.execute("return document.querySelector('.wb-card-region').disabled"), false);
    await captureRegion(app, [[200, 280], [500, 330], [740, 390]]);
    const text = await waitFor(stageText, { timeout: 30000, what: 'the edit stage' });
    assert.match(text, /Veskora\s*7319/);
    assert.equal(await session.execute("return document.querySelector('.stage-label').textContent"), 'Screenshot OCR');
    assert.match(await session.execute("return document.querySelector('.stage-title').value"), /^Screenshot · \d\d:\d\d [AP]M$/);
    assert.equal(windowCount(x.env, CAPTURE_TITLE), 0);
    assert.equal(xWindowOn(x.env, 'Veskora').mapState, 'IsViewable');

    await session.execute("document.querySelector('.stage-footer .btn-primary').click()");
    const [item] = await waitFor(async () => {
      const list = await storedItems();
      return list.length > 0 && list;
    }, { what: 'the stored item' });
    assert.equal(item.source, 'manual');
    assert.match(item.excerpt, /Veskora\s*7319/);
  });

  it('a chosen image file is recognised by ocr_image, with no in-page engine loaded', async () => {
    await waitFor(openScreenshotPanel, { what: 'the screenshot panel' });
    await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const c = document.createElement('canvas');
      c.width = 900; c.height = 240;
      const g = c.getContext('2d');
      g.fillStyle = '#fff'; g.fillRect(0, 0, 900, 240);
      g.fillStyle = '#000'; g.font = '72px "DejaVu Sans", sans-serif';
      g.fillText('Desk 4821', 60, 150);
      c.toBlob((blob) => {
        const input = document.querySelector('.wb-cards input[type=file]');
        const data = new DataTransfer();
        data.items.add(new File([blob], 'words.png', { type: 'image/png' }));
        input.files = data.files;
        input.dispatchEvent(new Event('change', { bubbles: true }));
        done(true);
      }, 'image/png');`);
    const text = await waitFor(stageText, { timeout: 30000, what: 'the edit stage' });
    assert.match(text, /Desk\s*4821/);
    assert.equal(await session.execute("return document.querySelector('.stage-label').textContent"), 'Image OCR');
    const engine = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const loaded = performance.getEntriesByType('resource').map((e) => e.name).filter((n) => /tesseract|traineddata/.test(n));
      fetch('/web-only/tesseract/worker.min.js').then((r) => done({ loaded, status: r.status }), (e) => done({ loaded, status: String(e) }));`);
    assert.deepEqual(engine, { loaded: [], status: 404 }, 'the engine is neither loaded nor embedded');
  });
});
