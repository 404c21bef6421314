// Host start-up and idle memory against WebKitGTK's own MiniBrowser opening a
// small static page, alternately on the same X display in the same run.
// Start = spawn until the window first shows its page painted: for the app,
// more than a handful of colours in an X grab (the window is all page); for
// MiniBrowser, the static page's heading colour, since its toolbar alone has
// many colours and paints before the page does. Memory = proportional set size of
// the program and all its web processes, 5 s after that first paint.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const [binary, runs = '5'] = process.argv.slice(2);
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const work = mkdtempSync(path.join(tmpdir(), 'veskora-bench-host-'));
const page = path.join(work, 'page.html');
writeFileSync(page, `<!doctype html><meta charset="utf-8"><title>Static page</title>
<style>body{font:16px sans-serif;margin:40px;background:#fafafa;color:#222}h1{color:#4f46e5}</style>
<h1>Inbox</h1><p>A small static page: a heading and a few lines of text to paint.</p>
<ul><li>First item</li><li>Second item</li><li>Third item</li></ul>`);

function windowsOf(pids) {
  // Top-level windows whose _NET_WM_PID is one of ours.
  let ids = [];
  try {
    ids = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '.'], { encoding: 'utf8' }).trim().split('\n');
  } catch {
    return [];
  }
  return ids.filter((id) => {
    try {
      const out = execFileSync('xprop', ['-id', id, '_NET_WM_PID'], { encoding: 'utf8' });
      const pid = Number(out.split('=')[1]);
      return pids.includes(pid);
    } catch {
      return false;
    }
  });
}

function colours(id) {
  try {
    return Number(execFileSync('import', ['-silent', '-window', id, '-format', '%k', 'info:'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }));
  } catch {
    return 0;
  }
}

// The static page's heading colour (#4f46e5) somewhere in an X grab of the window.
const HEADING = [0x4f, 0x46, 0xe5];
function showsHeading(id) {
  let rgb;
  try {
    rgb = execFileSync('import', ['-silent', '-window', id, '-depth', '8', 'rgb:-'], { stdio: ['ignore', 'pipe', 'ignore'], maxBuffer: 1 << 28 });
  } catch {
    return false;
  }
  for (let i = 0; i + 2 < rgb.length; i += 3) if (rgb[i] === HEADING[0] && rgb[i + 1] === HEADING[1] && rgb[i + 2] === HEADING[2]) return true;
  return false;
}

const APP_PAINTED = (id) => colours(id) > 8;

function tree(root) {
  const parent = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parent.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      /* gone */
    }
  }
  const out = [root];
  for (let i = 0; i < out.length; i++) for (const [pid, ppid] of parent) if (ppid === out[i]) out.push(pid);
  return out;
}

function pssKiB(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const m = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
      if (m) total += Number(m[1]);
    } catch {
      /* gone */
    }
  }
  return total;
}

async function measure(command, args, env, painted) {
  const started = process.hrtime.bigint();
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: 'ignore' });
  let paintMs = null;
  const deadline = Date.now() + 30000;
  while (Date.now() < deadline) {
    const [id] = windowsOf([child.pid]);
    if (id && painted(id)) {
      paintMs = Number(process.hrtime.bigint() - started) / 1e6;
      break;
    }
    await sleep(10);
  }
  await sleep(5000);
  const pids = tree(child.pid);
  const kib = pssKiB(pids);
  child.kill('SIGTERM');
  await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
  for (const pid of pids.slice(1)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      /* exited with its parent */
    }
  }
  return { paintMs, kib, processes: pids.length };
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
};

const host = [];
const mini = [];
for (let i = 0; i < Number(runs); i++) {
  const data = path.join(work, `data-${i}`);
  host.push(await measure(binary, [], { VESKORA_DATA_DIR: data }, APP_PAINTED));
  mini.push(await measure(MINIBROWSER, [`file://${page}`], {}, showsHeading));
}
rmSync(work, { recursive: true, force: true });

const line = (name, rs) =>
  `${name} start_ms=${median(rs.map((r) => r.paintMs)).toFixed(0)} idle_pss_mib=${(median(rs.map((r) => r.kib)) / 1024).toFixed(1)} processes=${median(rs.map((r) => r.processes))}`;
const startRatio = median(host.map((r) => r.paintMs)) / median(mini.map((r) => r.paintMs));
const memRatio = median(host.map((r) => r.kib)) / median(mini.map((r) => r.kib));
console.log(line('veskora', host));
console.log(line('minibrowser', mini));
console.log(`start_ratio=${startRatio.toFixed(2)} (goal ≤ 1.3) memory_ratio=${memRatio.toFixed(2)} (goal ≤ 1.2)`);
if (host.some((r) => r.paintMs === null) || mini.some((r) => r.paintMs === null)) console.log('warning: a run never painted within 30 s');
