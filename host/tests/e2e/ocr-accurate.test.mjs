// The accurate OCR engine inside the desktop app: its models and runtime are
// served from the embedded build, a chosen picture of Chinese and English
// lines comes back assembled as the host's engine would, and a region
// screenshot is read by the main window's engine, already loaded.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { captureRegion, openInboxApp, openScreenshotPanel as openPanel } from './inbox-app.mjs';
import { waitFor } from './webdriver.mjs';
import { CJK_FONT } from './x-desktop.mjs';

// Text on the second monitor for the region screenshot.
const LINES_ON_SECOND_MONITOR = ['-fill', 'black', '-font', CJK_FONT, '-pointsize', '40',
  '-draw', "text 1500,330 '间隔重复让记忆更牢固'", '-draw', "text 1500,400 'Review 2048'"];

describe('accurate OCR in the desktop app', () => {
  let app;
  let session;

  const paragraphs = () =>
    session.execute("const e = document.querySelector('.capture-edit-stage .rich-editor'); return e ? [...e.querySelectorAll('p')].map((p) => p.textContent) : null");
  const openScreenshotPanel = () => openPanel(session);
  const backToCapture = async () => {
    await session.execute("document.querySelector('.capture-edit-stage .btn-ghost.btn-icon').click()");
    await waitFor(openScreenshotPanel, { what: 'the screenshot panel' });
  };

  before(async () => {
    // a Chinese interface without a stored choice: the accurate engine
    app = await openInboxApp({ locale: 'zh', drawing: LINES_ON_SECOND_MONITOR });
    ({ session } = app);
  });
  after(() => app?.close());

  it('reads a chosen picture with the embedded models, without the host engine or another host', async () => {
    await waitFor(openScreenshotPanel, { what: 'the screenshot panel' });
    await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const c = document.createElement('canvas');
      c.width = 720; c.height = 170;
      const g = c.getContext('2d');
      g.fillStyle = '#1e1f24'; g.fillRect(0, 0, 720, 170);
      g.fillStyle = '#e6e6e6'; g.font = '28px "Noto Sans CJK SC", sans-serif'; g.textBaseline = 'top';
      g.fillText('收件箱', 24, 24); g.fillText('知识库', 420, 24);
      g.fillText('Spaced review keeps notes fresh', 24, 110);
      c.toBlob((blob) => {
        const input = document.querySelector('.wb-cards input[type=file]');
        const data = new DataTransfer();
        data.items.add(new File([blob], 'words.png', { type: 'image/png' }));
        input.files = data.files;
        input.dispatchEvent(new Event('change', { bubbles: true }));
        done(true);
      }, 'image/png');`);
    const lines = await waitFor(paragraphs, { timeout: 120000, what: 'the edit stage' });
    assert.deepEqual(lines, ['收件箱知识库', 'Spaced review keeps notes fresh']);
    assert.equal(await session.execute("return document.querySelector('.stage-label').textContent"), '图片 OCR');
    const foreign = await session.execute("return performance.getEntriesByType('resource').map((e) => e.name).filter((n) => !n.startsWith(location.origin + '/'))");
    assert.deepEqual(foreign, []);
    // the engine's files are embedded and served by the app itself
    const served = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      Promise.all(['/ocr/ppocr-v4/rec.onnx', '/ocr/ppocr-v4/keys.txt', '/web-only/tesseract/worker.min.js'].map((p) =>
        fetch(p).then(async (r) => [p, r.status, r.status === 200 ? (await r.arrayBuffer()).byteLength : 0]))).then(done, (e) => done(String(e)));`);
    assert.deepEqual(served, [
      ['/ocr/ppocr-v4/rec.onnx', 200, 10822323],
      ['/ocr/ppocr-v4/keys.txt', 200, 26249],
      ['/web-only/tesseract/worker.min.js', 404, 0],
    ]);
  });

  it('reads a region screenshot with the main window engine, which stays loaded', async () => {
    await backToCapture();
    await captureRegion(app, [[180, 260], [500, 380], [720, 440]]);
    const lines = await waitFor(paragraphs, { timeout: 120000, what: 'the edit stage' });
    // the recogniser may drop the blank between a word and a number
    assert.equal(lines.length, 2);
    assert.equal(lines[0], '间隔重复让记忆更牢固');
    assert.match(lines[1], /^Review ?2048$/);
    assert.equal(await session.execute("return document.querySelector('.stage-label').textContent"), '截图识别');
  });

  it('switches to the host engine in Settings', async () => {
    await session.execute("location.assign('/settings')");
    await waitFor(() => session.execute("return !!document.querySelector('.ocr-engine-card.active')"), { what: 'the settings' });
    assert.equal(await session.execute("return document.querySelector('.ocr-engine-card.active').dataset.engine"), 'accurate');
    await session.execute("document.querySelector('.ocr-engine-card[data-engine=\"fast\"]').click()");
    assert.equal(await session.execute("return localStorage.getItem('veskora-ocr-engine')"), 'fast');
  });
});
