// The store's figures in the desktop app: the bench bundle runs in the real
// host's page and keeps its collection in the host's database through the
// bridge. Each load is a new instance of the store in the same page (a
// reload would also load the app's own collection alongside).
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startHost, waitFor } from '../../host/tests/e2e/webdriver.mjs';
import { bundleEntry } from '../lib/chromium-bench.mjs';
import { measureStore } from './measure.mjs';

const LOADS = 5;

export async function measureInHost(entry) {
  const out = mkdtempSync(join(tmpdir(), 'veskora-bench-store-host-'));
  const data = mkdtempSync(join(tmpdir(), 'veskora-bench-store-data-'));
  let host;
  try {
    await bundleEntry({ entry, global: 'storeBench', out });
    const code = readFileSync(join(out, 'bench.js'), 'utf8');
    host = await startHost({ env: { VESKORA_DATA_DIR: data } });
    const { session } = host;
    // saving and loading 47M characters through the bridge takes longer than a script's default limit
    await session.cmd('POST', '/timeouts', { script: 30 * 60_000 });
    await waitFor(async () => (await session.execute('return location.protocol + document.readyState')) === 'veskora:complete', {
      what: 'the start page',
      timeout: 30000,
    });
    const call = async (fn, arg) => {
      const r = await session.executeAsync(
        `const [fn, arg, done] = arguments;
         Promise.resolve().then(() => window.storeBench[fn](arg)).then((value) => done({ value: value ?? null }), (e) => done({ error: String(e && e.stack || e) }));`,
        fn,
        arg ?? null,
      );
      if (r.error !== undefined) throw new Error(`${fn}: ${r.error}`);
      return r.value;
    };
    // a new instance of the bundle at global scope: a store that has loaded nothing yet
    const fresh = () => session.execute('(0, eval)(arguments[0]); return typeof window.storeBench', code);
    const clearLocal = () => session.execute("localStorage.removeItem('veskora-db-v1')");
    return await measureStore({ fresh, call, clearLocal, loads: LOADS });
  } finally {
    await host?.stop();
    rmSync(out, { recursive: true, force: true });
    rmSync(data, { recursive: true, force: true });
  }
}
