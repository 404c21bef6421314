import { tr } from '../i18n';
import { htmlToMarkdown, looksLikeHtml, markdownToPlainText, sanitizeHtml } from '../markdown';
import { DB, DB_VERSION, DEMO_FLAG_KEY, genId, isRestoredDemo, persistDB, replaceCollectionOnDisk, setRestoredDemo } from './db';
import { repairCard, repairCollection } from './repair';
import { removeLocal } from './storage';
import type { InboxItem, Note, ReviewCard, ReviewLogEntry, RootProject, StoreSnapshot, UserProfile } from './types';

// ---- backup file --------------------------------------------------------------------

/** The exported backup: indented JSON, keys in this order, no version. */
export interface BackupFile {
  exportedAt: string;
  user: { name: string; email: string };
  projects: RootProject[];
  notes: Note[];
  reviewCards: ReviewCard[];
  inbox: InboxItem[];
  reviewLog: ReviewLogEntry[];
}

/** What an import replaces the collection with. */
export interface ImportRecord {
  user?: Partial<UserProfile> & Record<string, unknown>;
  projects: RootProject[];
  notes: Note[];
  inboxItems: InboxItem[];
  reviewCards: ReviewCard[];
  /** Empty when the backup predates the log. */
  reviewLog?: ReviewLogEntry[];
}

export function buildBackupFile(now: Date = new Date()): BackupFile {
  return {
    exportedAt: now.toISOString(),
    user: { name: DB.user.name, email: DB.user.email },
    projects: DB.projects,
    notes: DB.notes,
    reviewCards: DB.reviewCards,
    inbox: DB.inboxItems,
    reviewLog: DB.reviewLog,
  };
}

export function serializeBackupFile(file: BackupFile): string {
  return JSON.stringify(file, null, 2);
}

export function backupFileName(now: Date = new Date()): string {
  return `veskora-export-${now.toISOString().slice(0, 10)}.json`;
}

export type BackupReadResult = { ok: true; record: ImportRecord } | { ok: false; error: 'parse' | 'invalid' };

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Reads a backup file (or any snapshot) for import: "parse" when it is no
 * JSON, "invalid" when projects, notes or reviewCards are not arrays.
 */
export function readBackupFile(text: string): BackupReadResult {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ok: false, error: 'parse' };
  }
  if (!isObject(value) || !Array.isArray(value.projects) || !Array.isArray(value.notes) || !Array.isArray(value.reviewCards)) {
    return { ok: false, error: 'invalid' };
  }
  const inboxItems = Array.isArray(value.inboxItems) ? value.inboxItems : Array.isArray(value.inbox) ? value.inbox : [];
  return {
    ok: true,
    record: {
      user: isObject(value.user) ? value.user : undefined,
      projects: value.projects as RootProject[],
      notes: value.notes as Note[],
      inboxItems: inboxItems as InboxItem[],
      reviewCards: value.reviewCards as ReviewCard[],
      reviewLog: Array.isArray(value.reviewLog) ? (value.reviewLog as ReviewLogEntry[]) : [],
    },
  };
}

/**
 * Replaces the whole collection with an imported one and saves it. The disk
 * takes it first: when storage refuses it, memory, disk and cloud stay as
 * they were and the answer is false (a reload would otherwise silently bring
 * the old collection back).
 */
export async function applyImportedDB(record: ImportRecord): Promise<boolean> {
  try {
    if (![record.projects, record.notes, record.inboxItems, record.reviewCards].every(Array.isArray)) return false;
    const imported = record.user;
    let user: UserProfile;
    if (imported && typeof imported.name === 'string' && imported.name) {
      const avatar = typeof imported.avatar === 'string' && imported.avatar ? imported.avatar : imported.name.charAt(0);
      user = { name: imported.name, email: typeof imported.email === 'string' ? imported.email : '', avatar };
    } else {
      user = { ...DB.user };
    }
    const snapshot: StoreSnapshot = {
      version: DB_VERSION,
      user,
      projects: record.projects,
      notes: record.notes,
      inboxItems: record.inboxItems,
      reviewCards: record.reviewCards,
      reviewLog: Array.isArray(record.reviewLog) ? record.reviewLog : [],
    };
    repairCollection(snapshot);
    // Saving was off after clearStoredDB; the import is the user's way back to it.
    const wasDemo = isRestoredDemo();
    setRestoredDemo(false);
    if (!(await replaceCollectionOnDisk(snapshot, undefined, true))) {
      setRestoredDemo(wasDemo);
      return false;
    }
    removeLocal(DEMO_FLAG_KEY);
    // the disk holds the import already: this announces it
    persistDB([]);
    return true;
  } catch {
    return false;
  }
}

// ---- browser extension --------------------------------------------------------------

export const EXTENSION_IMPORT_EVENT = 'veskora-extension-import';
export const URL_NOTE_MAX_LENGTH = 1_500_000;
const DUPLICATE_WINDOW_MS = 300_000;
const DUPLICATE_KEY_LENGTH = 4000;

/** What the extension sends. Fields arrive unchecked from another program. */
export interface ExtensionPayload {
  title?: unknown;
  content?: unknown;
  back?: unknown;
  type?: unknown;
}

export interface ExtensionImportResult {
  ok: boolean;
  duplicate?: boolean;
  kind?: 'card' | 'note';
  card?: ReviewCard;
  item?: InboxItem;
}

// Non-text fields count as missing: a payload is outside input and a number
// or object where text belongs must not break the import.
function field(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/**
 * A payload side as Markdown. HTML is sanitised before conversion: script
 * elements would otherwise land in the body as text, and tables kept as HTML
 * would keep their event handlers.
 */
export function payloadToMarkdown(content: unknown, type: unknown): string {
  const text = field(content);
  const format = typeof type === 'string' ? type.toLowerCase() : 'rich-text';
  if (format === 'markdown' || format === 'md') return text;
  if (!looksLikeHtml(text)) return text;
  const safe = sanitizeHtml(text);
  const markdown = htmlToMarkdown(safe);
  return markdown.trim() ? markdown : safe;
}

const seen = new Map<string, number>();

/** True when the same title and body arrived within the last five minutes. */
export function isRecentDuplicate(title: string, body: string, now: number = Date.now()): boolean {
  for (const [key, firstSeen] of seen) if (now - firstSeen > DUPLICATE_WINDOW_MS) seen.delete(key);
  const key = `${title}\u0000${body}`.slice(0, DUPLICATE_KEY_LENGTH);
  if (seen.has(key)) return true;
  seen.set(key, now);
  return false;
}

function utcMinute(now: Date): string {
  return now.toISOString().slice(0, 16).replace('T', ' ');
}

function announce(detail: ExtensionImportResult): void {
  if (typeof window === 'undefined') return;
  window.dispatchEvent(new CustomEvent<ExtensionImportResult>(EXTENSION_IMPORT_EVENT, { detail }));
}

/** Turns a payload into a question card (when it has a back) or an inbox item. */
export function importExtensionPayload(payload: ExtensionPayload): ExtensionImportResult {
  const title = field(payload.title);
  const content = field(payload.content);
  const back = field(payload.back);
  if (!content.trim() && !back.trim() && !title.trim()) return { ok: false };
  const now = new Date();

  if (back.trim()) {
    const question =
      markdownToPlainText(payloadToMarkdown(content, payload.type)).trim() || title || tr('extension.untitled');
    const answer = markdownToPlainText(payloadToMarkdown(back, payload.type)).trim() || question;
    const card: ReviewCard = {
      id: genId('rc'),
      noteId: null,
      projectId: DB.projects[0]?.id ?? null,
      noteTitle: '',
      type: 'question',
      question: question.slice(0, 300),
      answer: answer.slice(0, 2000),
      difficulty: 'medium',
      lastReview: tr('knowledge.cardNew'),
      nextReview: tr('time.today'),
      repetitions: 0,
      easeFactor: 2.5,
      intervalDays: 0,
      nextReviewDate: now.toISOString(),
    };
    if (isRecentDuplicate(card.question, card.answer, now.getTime())) return { ok: true, duplicate: true, kind: 'card' };
    repairCard(card, now.getTime());
    DB.reviewCards.push(card);
    persistDB([]);
    const result: ExtensionImportResult = { ok: true, kind: 'card', card };
    announce(result);
    return result;
  }

  const markdown = payloadToMarkdown(content, payload.type);
  const plain = markdownToPlainText(markdown);
  const item: InboxItem = {
    id: genId('i'),
    title: (title || plain || tr('extension.untitled')).slice(0, 40),
    excerpt: plain.slice(0, 120),
    mdContent: markdown,
    source: 'web',
    status: 'pending',
    createdAt: utcMinute(now),
  };
  if (isRecentDuplicate(item.title, markdown, now.getTime())) return { ok: true, duplicate: true, kind: 'note' };
  DB.inboxItems.unshift(item);
  persistDB([]);
  const result: ExtensionImportResult = { ok: true, kind: 'note', item };
  announce(result);
  return result;
}

function onExtensionMessage(event: MessageEvent): void {
  const data: unknown = event.data;
  if (!isObject(data) || data.action !== 'syncFromExtension') return;
  let origin: URL;
  try {
    origin = new URL(event.origin);
  } catch {
    return;
  }
  if (origin.hostname !== window.location.hostname) return;
  importExtensionPayload(data);
}

/** Listens for the extension's window messages; gives the function that stops it. */
export function initExtensionImportListener(): () => void {
  window.addEventListener('message', onExtensionMessage);
  return () => window.removeEventListener('message', onExtensionMessage);
}

/** Removes the import keys from the address without navigating. */
export function stripImportParams(): void {
  try {
    const { pathname, search, hash } = window.location;
    const params = new URLSearchParams(search);
    params.delete('import');
    params.delete('note');
    const query = params.toString();
    window.history.replaceState(window.history.state, '', pathname + (query ? '?' + query : '') + hash);
  } catch {
    // the address stays; nothing was imported from it twice either way
  }
}

/** Imports a payload the extension put into the page address ("import=1&note=…"). */
export function handleUrlImport(query: string = window.location.search): ExtensionImportResult {
  if (!query.includes('import=1')) return { ok: false };
  const note = new URLSearchParams(query).get('note');
  if (!note || note.length > URL_NOTE_MAX_LENGTH) {
    stripImportParams();
    return { ok: false };
  }
  // The keys leave the address whatever happens below, so a reload never
  // imports the same payload again.
  try {
    let payload: unknown;
    try {
      payload = JSON.parse(decodeURIComponent(note));
    } catch {
      return { ok: false };
    }
    return isObject(payload) ? importExtensionPayload(payload) : { ok: false };
  } finally {
    stripImportParams();
  }
}
