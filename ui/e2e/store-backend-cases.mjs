// The cases every collection backend must pass: IndexedDB in Chromium
// (store.test.mjs) and the desktop host's SQLite file through the bridge
// (host/tests/e2e/store.test.mjs). A backend is { load(), commit(puts, deletes) }
// as in ui/src/lib/store/backend.ts. Each case works under its own key prefix,
// so the cases can share one store.

function check(condition, message) {
  if (!condition) throw new Error(message);
}

async function entries(backend, prefix) {
  const loaded = await backend.load();
  check(loaded.ok, `load failed: ${loaded.error}`);
  return new Map([...loaded.entries].filter(([k]) => k.startsWith(prefix)));
}

async function commit(backend, puts, deletes = []) {
  const result = await backend.commit(puts, deletes);
  check(result.ok, `commit failed: ${result.error}`);
}

function same(actual, expected, what) {
  const a = JSON.stringify([...actual].sort());
  const e = JSON.stringify([...expected].sort());
  check(a === e, `${what}: got ${a.slice(0, 300)}, wanted ${e.slice(0, 300)}`);
}

export const backendCases = [
  {
    name: 'writes, overwrites and removes entries; a put after a delete of the same key in one commit wins',
    async run(backend) {
      const p = 'case1/';
      await commit(backend, [[p + 'a', '1'], [p + 'b', '2'], [p + 'c', '3']]);
      await commit(backend, [[p + 'a', 'one'], [p + 'c', 'three']], [p + 'b', p + 'c', p + 'never-there']);
      same(await entries(backend, p), [[p + 'a', 'one'], [p + 'c', 'three']], 'after the second commit');
    },
  },
  {
    name: 'keeps texts exactly: empty, non-ASCII, several megabytes',
    async run(backend) {
      const p = 'case2/';
      const big = 'data:image/png;base64,' + 'A'.repeat(3 << 20);
      const odd = '中文 🐝 "quotes" \\ back\nslash \u2028 \u0001';
      await commit(backend, [[p + 'empty', ''], [p + 'odd', odd], [p + 'big', big]]);
      const got = await entries(backend, p);
      check(got.get(p + 'empty') === '', 'the empty text');
      check(got.get(p + 'odd') === odd, `the odd text came back as ${JSON.stringify(got.get(p + 'odd'))}`);
      check(got.get(p + 'big') === big, `the big text came back with ${got.get(p + 'big')?.length} characters`);
    },
  },
  {
    name: 'takes thousands of entries in one commit',
    async run(backend) {
      const p = 'case3/';
      const puts = Array.from({ length: 5000 }, (_, i) => [`${p}${i}`, JSON.stringify({ id: i, text: 'x'.repeat(i % 97) })]);
      await commit(backend, puts);
      await commit(backend, [], puts.slice(0, 2500).map(([k]) => k));
      same(await entries(backend, p), puts.slice(2500), 'the second half');
    },
  },
];
