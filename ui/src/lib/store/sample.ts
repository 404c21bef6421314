import { tr } from '../i18n/locale';
import {
  applySnapshot,
  DB,
  DB_VERSION,
  DEMO_FLAG_KEY,
  persistDB,
  SAMPLE_ASKED_KEY,
  setRestoredDemo,
} from './db';
import { readLocal, writeLocal } from './storage';
import type { InboxItem, Note, ReviewCard, RootProject } from './types';

export interface SampleRecords {
  note: Note;
  card: ReviewCard;
  item: InboxItem;
}

const HOME_COLOR = '#6366f1';

/** The starter note, card and inbox item, in the current UI language. */
export function buildSampleRecords(now: Date = new Date()): SampleRecords {
  const today = now.toISOString().slice(0, 10);
  const title = tr('store.sampleNoteTitle');
  return {
    note: {
      id: 'n-sample',
      title,
      excerpt: tr('store.sampleNoteExcerpt'),
      source: 'manual',
      projectId: 'p-home',
      tags: [],
      status: 'reviewing',
      createdAt: today,
      favorite: false,
      content: tr('store.sampleNoteContent'),
    },
    card: {
      id: 'rc-sample',
      noteId: 'n-sample',
      noteTitle: title,
      type: 'question',
      question: tr('store.sampleCardQuestion'),
      answer: tr('store.sampleCardAnswer'),
      difficulty: 'medium',
      lastReview: 'new',
      nextReview: 'today',
      repetitions: 0,
      easeFactor: 2.5,
      intervalDays: 0,
      nextReviewDate: now.toISOString(),
    },
    item: {
      id: 'i-sample',
      title: tr('store.sampleInboxTitle'),
      excerpt: tr('store.sampleInboxExcerpt'),
      source: 'manual',
      status: 'pending',
      createdAt: today + ' 09:00',
    },
  };
}

function homeProject(name: string): RootProject {
  return { id: 'p-home', name, color: HOME_COLOR, noteCount: 1, children: [] };
}

export function importSampleData(): void {
  const { note, card, item } = buildSampleRecords();
  const name = tr('store.defaultProject');
  const hasHome = DB.projects.some((p) => p.id === 'p-home');
  const projects = hasHome
    ? DB.projects.map((p) => (p.id === 'p-home' ? { ...p, name, noteCount: 1 } : p))
    : [...DB.projects, homeProject(name)];
  applySnapshot({
    version: DB_VERSION,
    user: { ...DB.user, name: tr('store.defaultUser') },
    projects,
    notes: [note],
    inboxItems: [item],
    reviewCards: [card],
    reviewLog: DB.reviewLog,
  });
  writeLocal(SAMPLE_ASKED_KEY, '1');
}

export function shouldPromptSampleData(): boolean {
  return (
    readLocal(SAMPLE_ASKED_KEY) === null &&
    DB.notes.length === 0 &&
    DB.inboxItems.length === 0 &&
    DB.reviewCards.length === 0
  );
}

export function dismissSampleData(): void {
  writeLocal(SAMPLE_ASKED_KEY, '1');
}

/** Renames the default project and user into the current language, when they differ. */
export function applyDefaultLocaleNames(): void {
  const projectName = tr('store.defaultProject');
  const userName = tr('store.defaultUser');
  const homeDiffers = DB.projects.some((p) => p.id === 'p-home' && p.name !== projectName);
  if (!homeDiffers && DB.user.name === userName) return;
  applySnapshot({
    version: DB_VERSION,
    user: { ...DB.user, name: userName },
    projects: DB.projects.map((p) => (p.id === 'p-home' ? { ...p, name: projectName } : p)),
    notes: DB.notes,
    inboxItems: DB.inboxItems,
    reviewCards: DB.reviewCards,
    reviewLog: DB.reviewLog,
  });
  persistDB();
}

/** Restores the starter state and stops saving in this document until a reload or an import. */
export function clearStoredDB(): void {
  const { note, card, item } = buildSampleRecords();
  const userName = tr('store.defaultUser');
  applySnapshot({
    version: DB_VERSION,
    user: { name: userName, email: '', avatar: userName },
    projects: [homeProject(tr('store.defaultProject'))],
    notes: [note],
    inboxItems: [item],
    reviewCards: [card],
    reviewLog: [],
  });
  writeLocal(DEMO_FLAG_KEY, '1');
  setRestoredDemo(true);
}
