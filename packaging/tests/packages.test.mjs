// The two Debian packages, made from the build by packaging/make-debs: lintian
// finds no errors, they hold what the desktop and systemd expect, and they
// install with dpkg -i into a throw-away Debian root, where the app tells its
// version and reads text, and the server starts the way its unit starts it and
// signs a user up.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { appendFileSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, chmodSync, chownSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { gunzipSync } from 'node:zlib';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const work = mkdtempSync(path.join(tmpdir(), 'veskora-packages-'));
const debs = {};
const extracted = {};
const mounts = [];
let server = null;

const run = (cmd, args, opts = {}) => spawnSync(cmd, args, { encoding: 'utf8', ...opts });
const field = (pkg, name) => execFileSync('dpkg-deb', ['-f', debs[pkg], name], { encoding: 'utf8' }).trim();

before(() => {
  const made = execFileSync('nice', [path.join(REPO, 'packaging/make-debs'), '--out', path.join(work, 'debs')], { encoding: 'utf8' });
  for (const deb of made.trim().split('\n')) debs[path.basename(deb).split('_')[0]] = deb;
  for (const [pkg, deb] of Object.entries(debs)) {
    extracted[pkg] = path.join(work, 'x', pkg);
    mkdirSync(extracted[pkg], { recursive: true });
    execFileSync('dpkg-deb', ['-x', deb, extracted[pkg]]);
  }
});

after(() => {
  server?.kill('SIGKILL');
  for (const m of mounts.reverse()) run('umount', ['-l', m]);
  if (mounts.length === 0 || mounts.every((m) => run('mountpoint', ['-q', m]).status !== 0)) rmSync(work, { recursive: true, force: true });
});

// systemd's reading of a unit: the [Service] keys, Environment= in order, then
// the variables of each EnvironmentFile= (which win, as under systemd).
function readUnit(text, root) {
  const unit = { env: {} };
  let section = '';
  for (const line of text.split('\n')) {
    const s = line.trim();
    if (!s || s.startsWith('#')) continue;
    if (s.startsWith('[')) {
      section = s;
      continue;
    }
    if (section !== '[Service]') continue;
    const [key, ...rest] = s.split('=');
    const value = rest.join('=');
    if (key === 'Environment') {
      const [name, ...v] = value.split('=');
      unit.env[name] = v.join('=');
    } else if (key === 'EnvironmentFile') {
      const file = path.join(root, value.replace(/^-/, ''));
      if (!existsSync(file) && value.startsWith('-')) continue;
      for (const l of readFileSync(file, 'utf8').split('\n')) {
        const m = l.match(/^\s*([A-Z_][A-Z0-9_]*)=(.*)$/);
        if (m) unit.env[m[1]] = m[2];
      }
    } else unit[key] = value;
  }
  return unit;
}

const pngSize = (file) => {
  const b = readFileSync(file);
  assert.equal(b.subarray(1, 4).toString(), 'PNG', file);
  return [b.readUInt32BE(16), b.readUInt32BE(20)];
};

describe('Debian packages', () => {
  it('lintian finds no errors in either package', () => {
    const r = run('nice', ['lintian', '--fail-on', 'error', '--tag-display-limit', '0', debs.veskora, debs['veskora-server']]);
    assert.equal(r.status, 0, r.stdout + r.stderr);
    assert.doesNotMatch(r.stdout, /^E: /m);
  });

  it('the desktop package holds the app, its menu entry, icons, AppStream data and the package marker', () => {
    const x = extracted.veskora;
    const version = field('veskora', 'Version');
    assert.equal(statSync(path.join(x, 'usr/bin/veskora')).mode & 0o777, 0o755);
    for (const doc of ['copyright', 'changelog.gz']) assert.ok(existsSync(path.join(x, 'usr/share/doc/veskora', doc)), doc);
    assert.match(gunzipSync(readFileSync(path.join(x, 'usr/share/man/man1/veskora.1.gz'))).toString(), /veskora ocr FILE/);

    const desktop = path.join(x, 'usr/share/applications/com.veskora.desktop.desktop');
    const validated = run('desktop-file-validate', [desktop]);
    assert.equal(validated.status, 0, validated.stdout + validated.stderr);
    const entry = readFileSync(desktop, 'utf8');
    assert.match(entry, /^Exec=veskora$/m);
    const icon = entry.match(/^Icon=(.*)$/m)[1];

    // Every size a menu asks for, drawn at that size, under the entry's icon name.
    const icons = path.join(x, 'usr/share/icons/hicolor');
    assert.match(readFileSync(path.join(icons, `scalable/apps/${icon}.svg`), 'utf8'), /^<svg [^>]*viewBox="0 0 128 128"/);
    for (const size of [16, 22, 24, 32, 48, 64, 128, 256, 512])
      assert.deepEqual(pngSize(path.join(icons, `${size}x${size}/apps/${icon}.png`)), [size, size]);

    const metainfo = path.join(x, 'usr/share/metainfo/com.veskora.desktop.metainfo.xml');
    const checked = run('appstreamcli', ['validate', '--no-net', metainfo]);
    assert.equal(checked.status, 0, checked.stdout + checked.stderr);
    const xml = readFileSync(metainfo, 'utf8');
    assert.match(xml, new RegExp(`<launchable type="desktop-id">${path.basename(desktop)}</launchable>`));
    assert.match(xml, new RegExp(`<release version="${version.replaceAll('.', '\\.')}" date="\\d{4}-\\d\\d-\\d\\d"/>`));

    // The host looks for it at ../share/veskora beside its bin/ folder.
    assert.match(readFileSync(path.join(x, 'usr/share/veskora/package-manager'), 'utf8'), /apt/);
    const depends = field('veskora', 'Depends');
    for (const dep of ['libwebkit2gtk-4.1-0', 'libtesseract5', 'tesseract-ocr-eng', 'tesseract-ocr-chi-sim'])
      assert.match(depends, new RegExp(`(^|, )${dep}( |,|$)`), dep);
  });

  it('the server package holds the server, a sandboxed unit with its own user, its settings file and the web build', () => {
    const x = extracted['veskora-server'];
    assert.equal(statSync(path.join(x, 'usr/bin/veskora-server')).mode & 0o777, 0o755);
    assert.equal(statSync(path.join(x, 'etc/veskora/server.env')).mode & 0o777, 0o600, 'the settings may hold a password');
    const conffiles = execFileSync('dpkg-deb', ['--info', debs['veskora-server'], 'conffiles'], { encoding: 'utf8' });
    assert.equal(conffiles.trim(), '/etc/veskora/server.env');
    assert.match(gunzipSync(readFileSync(path.join(x, 'usr/share/man/man1/veskora-server.1.gz'))).toString(), /VESKORA_DATABASE/);
    assert.equal(
      readFileSync(path.join(x, 'usr/share/veskora/web/index.html'), 'utf8'),
      readFileSync(path.join(REPO, 'ui/dist/index.html'), 'utf8'),
    );

    const unitFile = path.join(x, 'lib/systemd/system/veskora-server.service');
    // systemd ignores a misspelt key or a bad value with a warning, and the
    // sandbox would quietly be gone; its own parser finds those.
    const verified = run('systemd-analyze', ['verify', unitFile]);
    if (!verified.error) assert.doesNotMatch(verified.stderr, /Unknown (key|section)|Failed to parse|Invalid/i);
    const unit = readUnit(readFileSync(unitFile, 'utf8'), x);
    assert.ok(existsSync(path.join(x, unit.ExecStart.split(' ')[0])), `ExecStart ${unit.ExecStart} is in the package`);
    assert.ok(existsSync(path.join(x, unit.env.VESKORA_WEB, 'index.html')), 'VESKORA_WEB is the packaged web build');
    assert.equal(unit.User, 'veskora');
    assert.equal(unit.DynamicUser, undefined);
    assert.equal(unit.env.VESKORA_DATA, `/var/lib/${unit.StateDirectory}`);
    for (const [key, value] of [['NoNewPrivileges', 'yes'], ['ProtectSystem', 'strict'], ['ProtectHome', 'yes'], ['PrivateTmp', 'yes']])
      assert.equal(unit[key], value, key);
    assert.match(field('veskora-server', 'Depends'), /(^|, )adduser(,|$)/);
  });

  it('both install into a throw-away root, where the app reads text and tells its version and the server signs a user up', { timeout: 45 * 60_000 }, async (t) => {
    const made = run(path.join(REPO, 'packaging/test-root'), [debs.veskora, debs['veskora-server']], { stdio: ['ignore', 'pipe', 'pipe'] });
    if (made.status === 3) {
      t.skip(`no throw-away root on this machine: ${made.stderr.trim().split('\n').at(-1)}`);
      return;
    }
    assert.equal(made.status, 0, made.stderr);
    const root = mountLayer(made.stdout.trim());
    mkdirSync(path.join(root, 'proc'), { recursive: true });
    execFileSync('mount', ['-t', 'proc', 'proc', path.join(root, 'proc')]);
    mounts.push(path.join(root, 'proc'));

    for (const deb of Object.values(debs)) copyFileSync(deb, path.join(root, 'tmp', path.basename(deb)));
    const inRoot = (...args) => run('chroot', [root, ...args], { env: { PATH: '/usr/sbin:/usr/bin:/sbin:/bin', LANG: 'C.UTF-8' } });
    const installed = inRoot('dpkg', '-i', ...Object.values(debs).map((d) => `/tmp/${path.basename(d)}`));
    assert.equal(installed.status, 0, installed.stdout + installed.stderr);

    const version = inRoot('veskora', '--version');
    assert.equal(version.status, 0, version.stderr);
    assert.equal(version.stdout, `veskora ${field('veskora', 'Version')}\n`);

    // OCR needs the Tesseract data the package depends on, nothing else.
    const svg = path.join(work, 'text.svg');
    writeFileSync(svg, '<svg xmlns="http://www.w3.org/2000/svg" width="520" height="90"><rect width="100%" height="100%" fill="white"/>' +
      '<text x="20" y="60" font-family="DejaVu Sans, sans-serif" font-size="40">Installed by dpkg</text></svg>');
    execFileSync('rsvg-convert', [svg, '-o', path.join(root, 'tmp/text.png')]);
    const ocr = inRoot('veskora', 'ocr', '/tmp/text.png');
    assert.equal(ocr.status, 0, ocr.stderr);
    assert.equal(ocr.stdout, 'Installed by dpkg\n');

    // As an administrator would: the listen address goes into the settings file.
    const port = await freePort();
    appendFileSync(path.join(root, 'etc/veskora/server.env'), `VESKORA_LISTEN=127.0.0.1:${port}\n`);
    const unit = readUnit(readFileSync(path.join(root, 'lib/systemd/system/veskora-server.service'), 'utf8'), root);
    const account = inRoot('getent', 'passwd', unit.User).stdout.split(':');
    assert.equal(account[0], unit.User, 'the package made the service user');
    const [uid, gid] = [Number(account[2]), Number(account[3])];
    assert.ok(uid > 0 && uid < 1000, `${unit.User} is a system user (uid ${uid})`);
    // What systemd does for StateDirectory= before it starts the service.
    const state = path.join(root, 'var/lib', unit.StateDirectory);
    mkdirSync(state, { recursive: true });
    chownSync(state, uid, gid);
    chmodSync(state, 0o700);

    let log = '';
    server = spawn('chroot', [`--userspec=${uid}:${gid}`, root, ...unit.ExecStart.split(' ')], {
      env: { ...unit.env, PATH: '/usr/sbin:/usr/bin:/sbin:/bin' },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    server.stderr.on('data', (d) => (log += d));
    const exited = new Promise((resolve) => server.on('exit', resolve));
    const base = `http://127.0.0.1:${port}`;
    await waitFor(async () => (await fetch(`${base}/`)).ok, exited, () => log);
    assert.match(await (await fetch(`${base}/login`)).text(), /<html/i, 'the packaged web build is served');

    const signUp = await fetch(`${base}/api/auth/register`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email: 'Ann@Example.org', password: 'correct horse', name: 'Ann' }),
    });
    assert.equal(signUp.status, 200, log);
    const { token, user } = await signUp.json();
    assert.deepEqual(user, { name: 'Ann', email: 'ann@example.org' });
    const me = await fetch(`${base}/api/auth/me`, { headers: { authorization: `Bearer ${token}` } });
    assert.deepEqual(await me.json(), user);
    const db = path.join(state, 'veskora.db');
    assert.equal(statSync(db).uid, uid, 'the database belongs to the service user');

    server.kill('SIGTERM');
    assert.equal(await exited, 0, log);
    server = null;

    // Removing the programs keeps every account: the data folder stays.
    const purged = inRoot('dpkg', '--purge', 'veskora', 'veskora-server');
    assert.equal(purged.status, 0, purged.stdout + purged.stderr);
    assert.ok(!existsSync(path.join(root, 'usr/bin/veskora-server')));
    assert.ok(existsSync(db));
  });
});

// A writable layer over the cached root, so the cache itself stays clean;
// a copy where overlay mounts are not allowed.
function mountLayer(lower) {
  const [upper, scratch, root] = ['upper', 'scratch', 'root'].map((d) => path.join(work, 'layer', d));
  for (const d of [upper, scratch, root]) mkdirSync(d, { recursive: true });
  const overlay = run('mount', ['-t', 'overlay', 'overlay', '-o', `lowerdir=${lower},upperdir=${upper},workdir=${scratch}`, root]);
  if (overlay.status === 0) mounts.push(root);
  else execFileSync('cp', ['-a', `${lower}/.`, root]);
  return root;
}

function freePort() {
  return new Promise((resolve) => {
    const s = createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

async function waitFor(ready, exited, log) {
  let gone = false;
  exited.then(() => (gone = true));
  for (const until = Date.now() + 20000; Date.now() < until && !gone; ) {
    try {
      if (await ready()) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`the server did not come up: ${log()}`);
}
