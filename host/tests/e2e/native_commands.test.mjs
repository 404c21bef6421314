// ocr_image and collect_url called from a page of the real host, through the bridge.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startHost, waitFor } from './webdriver.mjs';

function renderText(text) {
  const dir = mkdtempSync(path.join(tmpdir(), 'veskora-ocr-'));
  const file = path.join(dir, 'text.png');
  execFileSync('convert', ['-background', 'white', '-fill', 'black', '-font',
    '/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc', '-pointsize', '32', `label:${text}`,
    '-bordercolor', 'white', '-border', '24', file]);
  const png = readFileSync(file);
  rmSync(dir, { recursive: true, force: true });
  return png.toString('base64');
}

describe('native commands through the bridge', () => {
  let host;
  let web;
  let base;

  before(async () => {
    web = createServer((req, res) => {
      if (req.url === '/moved') {
        res.writeHead(302, { location: '/article' });
        return res.end();
      }
      if (req.url === '/article') {
        res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
        return res.end('<html><head><title>文章</title></head><body><p>正文 body</p></body></html>');
      }
      res.writeHead(404, { 'content-type': 'text/html' });
      res.end('<p>missing</p>');
    });
    await new Promise((r) => web.listen(0, '127.0.0.1', r));
    base = `http://127.0.0.1:${web.address().port}`;
    host = await startHost();
    await waitFor(async () => (await host.session.execute('return location.protocol + document.readyState')) === 'veskora:complete');
  });
  after(async () => {
    await host?.stop();
    web?.close();
  });

  it('ocr_image recognises text from a data URL and from bare base64', async () => {
    const png = renderText('Veskora 知识卡片');
    for (const image of [`data:image/png;base64,${png}`, png]) {
      const { value, error } = await host.session.invoke('ocr_image', { image });
      assert.equal(error, undefined);
      assert.match(value, /Veskora/);
      assert.match(value, /知识卡片/);
    }
  });

  it('ocr_image answers bad input with its error text, and the bridge checks argument types', async () => {
    const bad = await host.session.invoke('ocr_image', { image: 'data:image/png;base64,@@@' });
    assert.equal(typeof bad.error, 'string');
    assert.notEqual(bad.error, '');
    assert.deepEqual(await host.session.invoke('ocr_image', { image: 42 }), {
      error: 'invalid args for command ocr_image: key image must be a string',
    });
    assert.deepEqual(await host.session.invoke('ocr_image', {}), {
      error: 'invalid args for command ocr_image: missing required key image',
    });
  });

  it('collect_url follows a redirect and gives the page with its final address', async () => {
    const { value, error } = await host.session.invoke('collect_url', { url: `${base}/moved` });
    assert.equal(error, undefined);
    assert.equal(value.finalUrl, `${base}/article`);
    assert.match(value.contentType, /^text\/html/);
    assert.match(value.html, /正文 body/);
  });

  it('collect_url reports failures as plain texts', async () => {
    const cases = [
      [`${base}/nothing`, 'HTTP 404 Not Found'],
      ['file:///etc/passwd', '仅支持 http/https，收到: file'],
      ['FTP://example.com/', '仅支持 http/https，收到: ftp'],
    ];
    for (const [url, error] of cases) assert.deepEqual(await host.session.invoke('collect_url', { url }), { error }, url);
    assert.match((await host.session.invoke('collect_url', { url: 'example.com/page' })).error, /^URL 解析失败: /);
  });
});
