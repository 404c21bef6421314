// The collection's store on a large generated collection, in headless
// Chromium (IndexedDB) and in the desktop app (the host's database), each
// against floors measured in the same run on the same object (measure.mjs).
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { HOST_BINARY } from '../../host/tests/e2e/webdriver.mjs';
import { recordResults, withBenchPage } from '../lib/chromium-bench.mjs';
import { measureInHost } from './host.mjs';
import { measureStore } from './measure.mjs';

// The build machines are shared; many samples and medians keep the figures steady.
const LOADS = 9;

const entry = join(dirname(fileURLToPath(import.meta.url)), 'entry.ts');
let ok = true;
await withBenchPage({ entry, global: 'storeBench' }, async ({ page, call, url }) => {
  const r = await measureStore({
    fresh: () => page.goto(url + '/', { waitUntil: 'load' }),
    call,
    clearLocal: () => page.evaluate(() => localStorage.clear()),
    loads: LOADS,
  });
  recordResults('store (IndexedDB saves and load)', r.lines);
  ok &&= r.ok;
});
if (existsSync(HOST_BINARY)) {
  const r = await measureInHost(entry);
  recordResults('store (desktop app: the host database saves and load)', r.lines);
  ok &&= r.ok;
} else {
  console.log(`no desktop app at ${HOST_BINARY}: build it (make build) for its figures`);
  ok = false;
}
process.exitCode = ok ? 0 : 1;
