// Runs inside headless Chromium or the desktop app's page: builds a large
// collection and times the store's saves and load in IndexedDB, or in the
// host's database through the bridge, against bare JSON on the same object
// (JSON.parse for loading; stringify + localStorage.setItem, the old whole
// collection write, for saving).
import { isDesktopApp } from '../../ui/src/lib/host/bridge';
import type { EntryValue, StoreBackend } from '../../ui/src/lib/store/backend';
import { hostBackend } from '../../ui/src/lib/store/backend-host';
import { indexedDbBackend } from '../../ui/src/lib/store/backend-idb';
import {
  applySnapshot,
  buildSnapshot,
  DB,
  ensureDBHydrated,
  flushDB,
  getStoreHealth,
  persistDB,
  scheduleCard,
  setStoreBackend,
  STORE_KEY,
  type InboxItem,
  type Note,
  type ReviewCard,
  type RootProject,
  type StoreSnapshot,
} from '../../ui/src/lib/store/index';

const BENCH_DB = 'veskora-bench';
// In the host's database the app keeps its own collection: the bench's entries go under this prefix.
const HOST_PREFIX = 'bench/';

function prefixed(inner: StoreBackend, prefix: string): StoreBackend {
  return {
    kind: inner.kind,
    async load(each) {
      const loaded = await inner.load(each && ((k, v) => k.startsWith(prefix) && each(k.slice(prefix.length), v)));
      if (!loaded.ok) return loaded;
      const entries = new Map<string, string>();
      for (const [k, v] of loaded.entries) if (k.startsWith(prefix)) entries.set(k.slice(prefix.length), v);
      return { ok: true, entries };
    },
    commit: (puts, deletes) =>
      inner.commit(
        puts.map(([k, v]) => [prefix + k, v]),
        deletes.map((k) => prefix + k),
      ),
  };
}

/** How long the latest load took the backend (reading the entries, and parsing the chunks as they arrive). */
let readMs = 0;

function benchBackend(): StoreBackend<EntryValue> {
  const inner: StoreBackend<EntryValue> = isDesktopApp() ? prefixed(hostBackend(), HOST_PREFIX) : indexedDbBackend(indexedDB, BENCH_DB);
  return {
    ...inner,
    async load(each) {
      const t0 = performance.now();
      const loaded = await inner.load(each);
      readMs = performance.now() - t0;
      return loaded;
    },
  };
}

const FULL = { notes: 10_000, cards: 50_000, inbox: 1_000 };

// Deterministic so every run measures the same bytes.
function rng(seed: number) {
  return () => {
    seed = (seed * 1664525 + 1013904223) >>> 0;
    return seed / 2 ** 32;
  };
}

const ZH = [
  '间隔重复通过在遗忘临界点前安排复习，把短期记忆逐步转化为长期记忆。',
  '提取练习要求主动回忆，而不是被动地重读材料，因此记得更牢。',
  '构建工具在开发阶段按需转换模块，启动时间几乎与项目规模无关。',
  '设计令牌把原始色值抽象为语义名称，主题切换只需替换一组取值。',
  '本地优先的应用先写本地，再在后台同步，界面从不等待网络。',
];
const EN = [
  'Spaced repetition schedules each review just before the memory would fade, so recall gets easier over time.',
  'Retrieval practice asks you to produce the answer from memory instead of rereading the page.',
  'A dev server that transforms modules on request starts in constant time regardless of project size.',
  'Design tokens name colours by role, so a theme only swaps one set of values.',
  'Local-first apps write to the device first and sync in the background, never waiting on the network.',
];

function markdown(r: () => number, size: number): string {
  let out = `## ${ZH[Math.floor(r() * ZH.length)].slice(0, 12)} / ${EN[Math.floor(r() * EN.length)].slice(0, 24)}\n\n`;
  while (out.length < size) {
    const zh = ZH[Math.floor(r() * ZH.length)];
    const en = EN[Math.floor(r() * EN.length)];
    out += r() < 0.3 ? `- **${zh}** ${en}\n` : `${zh} ${en}\n\n`;
  }
  return out.slice(0, size);
}

let snapshot: StoreSnapshot | null = null;

export function generate(scale: number) {
  const r = rng(42);
  const n = Math.round(FULL.notes * scale);
  const c = Math.round(FULL.cards * scale);
  const m = Math.round(FULL.inbox * scale);
  const projects: RootProject[] = [];
  const leafIds: string[] = [];
  for (let p = 0; p < 20; p++) {
    const children = Array.from({ length: 4 }, (_, k) => ({ id: `p${p}-${k}`, name: `子项目 ${p}-${k}`, color: '#8b5cf6', noteCount: 0 }));
    projects.push({ id: `p${p}`, name: `项目 ${p} Project`, color: '#6366f1', noteCount: 0, children });
    leafIds.push(`p${p}`, ...children.map((ch) => ch.id));
  }
  const notes: Note[] = [];
  for (let i = 0; i < n; i++) {
    notes.push({
      id: 'n' + i.toString(36) + 'x' + Math.floor(r() * 1e6).toString(36),
      title: `${ZH[i % ZH.length].slice(0, 10)} · note ${i}`,
      excerpt: EN[i % EN.length],
      source: (['web', 'manual', 'markdown', 'ai'] as const)[i % 4],
      projectId: leafIds[i % leafIds.length],
      tags: ['学习', 'memory', `t${i % 50}`],
      status: 'archived',
      createdAt: '2026-08-01T10:00:00.000Z',
      favorite: i % 7 === 0,
      content: markdown(r, 2048),
    });
  }
  const reviewCards: ReviewCard[] = [];
  for (let i = 0; i < c; i++) {
    const note = notes[i % Math.max(1, n)];
    reviewCards.push({
      id: 'rc' + i.toString(36) + 'y' + Math.floor(r() * 1e6).toString(36),
      noteId: note ? note.id : null,
      noteTitle: note ? note.title : '',
      type: i % 5 === 0 ? 'article' : 'question',
      question: `${ZH[i % ZH.length].slice(0, 18)}？ What is point ${i}?`,
      answer: `${ZH[(i + 1) % ZH.length]} ${EN[(i + 2) % EN.length]}`,
      difficulty: (['easy', 'medium', 'hard'] as const)[i % 3],
      lastReview: '3天前',
      nextReview: '今天',
      repetitions: i % 6,
      easeFactor: 2.5 - (i % 10) / 10,
      intervalDays: (i % 30) + 0.5,
      nextReviewDate: new Date(Date.UTC(2026, 8, 1) + (i % 500) * 3_600_000).toISOString(),
    });
  }
  const inboxItems: InboxItem[] = [];
  for (let i = 0; i < m; i++) {
    inboxItems.push({
      id: 'i' + i.toString(36),
      title: `收集 ${i} · captured item`,
      excerpt: EN[i % EN.length],
      mdContent: markdown(r, 600),
      source: 'web',
      url: `https://example.com/articles/${i}`,
      status: 'pending',
      createdAt: '2026-08-27 10:30',
    });
  }
  snapshot = { version: 1, user: { name: '林小雨', email: 'bench@example.com', avatar: '林' }, projects, notes, inboxItems, reviewCards };
  return { notes: n, cards: c, inbox: m, chars: JSON.stringify(snapshot).length };
}

function timed<T>(fn: () => T): { ms: number; value: T } {
  const t0 = performance.now();
  const value = fn();
  return { ms: performance.now() - t0, value };
}

/** The old save: the whole collection serialised and stored in local storage. */
export function floorPersist() {
  const snap = snapshot!;
  let error: string | null = null;
  const { ms } = timed(() => {
    try {
      localStorage.setItem(STORE_KEY, JSON.stringify(snap));
    } catch (e) {
      error = (e as Error).name;
    }
    localStorage.removeItem(STORE_KEY);
  });
  return { ms, error };
}

/** Loading's floor: JSON.parse of the collection's text (made before the clock starts). */
export function floorHydrate() {
  const text = JSON.stringify(snapshot!);
  const { ms, value } = timed(() => (JSON.parse(text) as StoreSnapshot).notes.length);
  return { ms, notes: value };
}

/**
 * Puts the generated collection in memory, as the screens' benchmarks need it,
 * after the store's own load so that the load cannot replace it.
 */
export async function adopt() {
  await ensureDBHydrated();
  const snap = snapshot!;
  DB.user = snap.user!;
  DB.projects = snap.projects;
  DB.notes = snap.notes;
  DB.inboxItems = snap.inboxItems;
  DB.reviewCards = snap.reviewCards;
}

export async function clearDatabase(): Promise<void> {
  if (isDesktopApp()) {
    const backend = benchBackend();
    const loaded = await backend.load();
    if (!loaded.ok || !(await backend.commit([], [...loaded.entries.keys()])).ok) throw new Error('the bench entries could not be removed');
    return;
  }
  return new Promise((resolve, reject) => {
    const req = indexedDB.deleteDatabase(BENCH_DB);
    req.onsuccess = () => resolve();
    req.onerror = () => reject(req.error);
  });
}

/** Hydrates on an empty database, then stores the generated collection whole. */
export async function seed() {
  setStoreBackend(benchBackend());
  await ensureDBHydrated();
  const t0 = performance.now();
  applySnapshot(snapshot!);
  const ok = await flushDB();
  return { ms: performance.now() - t0, ok, uploadChars: JSON.stringify(buildSnapshot()).length };
}

/** A fresh document's load of the stored collection (wall time: the database read and the records' parse). */
export async function hydrate() {
  setStoreBackend(benchBackend());
  const t0 = performance.now();
  await ensureDBHydrated();
  return { ms: performance.now() - t0, readMs, notes: DB.notes.length, health: getStoreHealth() };
}

let rated = 0;

/**
 * One rating as the review screen makes it: main-thread storage work is the
 * save and the flush's synchronous part (finding the changed records, opening
 * the transaction); committed is when the database reports it on disk,
 * without the flush's deliberate delay.
 */
export async function rate() {
  const card = DB.reviewCards[(rated++ * 7919) % DB.reviewCards.length];
  const r = scheduleCard(card.repetitions, card.easeFactor, card.intervalDays, 'good', card.difficulty);
  Object.assign(card, r, { lastReview: 'just now' });
  const t0 = performance.now();
  persistDB([card]);
  const done = flushDB();
  const mainMs = performance.now() - t0;
  const ok = await done;
  return { mainMs, commitMs: performance.now() - t0, ok };
}
