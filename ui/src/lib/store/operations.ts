import { track } from '../cloud/analytics';
import { tr } from '../i18n/locale';
import { DB, genId, persistDB, projectMap } from './db';
import type { CardDifficulty, CardType, Note, Project, ReviewCard, RootProject } from './types';

export interface ProjectDeleteStats {
  projects: number;
  notes: number;
  cards: number;
}

export interface NoteDeletion {
  note: Note;
  cards: ReviewCard[];
}

export interface CardGroup {
  key: string;
  noteId: string | null;
  noteTitle: string;
  note?: Note;
  project?: Project;
  isIndependent: boolean;
  cards: ReviewCard[];
}

export interface NewProjectInput {
  name: string;
  color: string;
  parentId?: string;
}

export interface NewIndependentCardInput {
  projectId: string;
  question: string;
  answer: string;
  type?: CardType;
  difficulty?: CardDifficulty;
}

// ---- cards and projects -------------------------------------------------

/** The project a card belongs to: its note's when the note exists, else its own. */
export function getCardProjectId(card: ReviewCard): string | null {
  if (card.noteId) {
    const note = DB.notes.find((n) => n.id === card.noteId);
    if (note) return note.projectId;
  }
  return card.projectId ?? null;
}

/**
 * getCardProjectId for many cards at once: the same answer from a note index
 * built once, so a screen going over every card stays linear in the cards.
 */
export function cardProjectLookup(notes: readonly Note[] = DB.notes): (card: ReviewCard) => string | null {
  const noteProject = new Map<string, string>();
  for (const note of notes) if (!noteProject.has(note.id)) noteProject.set(note.id, note.projectId);
  return (card) => {
    const own = card.projectId ?? null;
    if (!card.noteId) return own;
    const fromNote = noteProject.get(card.noteId);
    return fromNote === undefined ? own : fromNote;
  };
}

export function getCardRootProjectId(card: ReviewCard): string | null {
  const id = getCardProjectId(card);
  if (id === null) return null;
  const root = DB.projects.find((p) => p.id === id || (p.children ?? []).some((c) => c.id === id));
  return root ? root.id : null;
}

function collectProjectSubtreeIds(id: string): string[] {
  const start = projectMap.get(id);
  if (!start) return [];
  const out: string[] = [];
  const walk = (p: Project) => {
    out.push(p.id);
    for (const child of p.children ?? []) walk(child);
  };
  walk(start);
  return out;
}

interface Cascade {
  ids: string[];
  notes: Note[];
  cards: ReviewCard[];
}

function cascadeOf(id: string): Cascade {
  const ids = collectProjectSubtreeIds(id);
  if (ids.length === 0) return { ids, notes: [], cards: [] };
  const inSubtree = new Set(ids);
  const notes = DB.notes.filter((n) => inSubtree.has(n.projectId));
  const noteIds = new Set(notes.map((n) => n.id));
  const cards = DB.reviewCards.filter((c) =>
    c.noteId ? noteIds.has(c.noteId) : !!c.projectId && inSubtree.has(c.projectId),
  );
  return { ids, notes, cards };
}

export function getProjectDeleteStats(id: string): ProjectDeleteStats {
  const { ids, notes, cards } = cascadeOf(id);
  return { projects: ids.length, notes: notes.length, cards: cards.length };
}

function removeFromTree(list: Project[], id: string): boolean {
  const at = list.findIndex((p) => p.id === id);
  if (at >= 0) {
    list.splice(at, 1);
    return true;
  }
  for (const p of list) {
    if (p.children && removeFromTree(p.children, id)) return true;
  }
  return false;
}

export function deleteProjectCascade(id: string): ProjectDeleteStats {
  const { ids, notes, cards } = cascadeOf(id);
  if (ids.length === 0) return { projects: 0, notes: 0, cards: 0 };
  removeFromTree(DB.projects, id);
  const goneNotes = new Set(notes);
  const goneCards = new Set(cards);
  DB.notes = DB.notes.filter((n) => !goneNotes.has(n));
  DB.reviewCards = DB.reviewCards.filter((c) => !goneCards.has(c));
  for (const gone of ids) projectMap.delete(gone);
  persistDB([]);
  return { projects: ids.length, notes: notes.length, cards: cards.length };
}

export function countProjectNotes(id: string): number {
  let n = 0;
  for (const note of DB.notes) if (note.projectId === id) n++;
  return n;
}

export function createProject(input: NewProjectInput): Project {
  const project: RootProject = {
    id: 'p' + Date.now().toString(36),
    name: input.name,
    color: input.color,
    noteCount: 0,
    children: [],
  };
  const parent = input.parentId ? DB.projects.find((p) => p.id === input.parentId) : undefined;
  if (parent) (parent.children ??= []).push(project);
  else DB.projects.push(project);
  projectMap.set(project.id, project);
  persistDB([]);
  return project;
}

// ---- cards --------------------------------------------------------------

function freshSchedule(): Pick<
  ReviewCard,
  'lastReview' | 'nextReview' | 'repetitions' | 'easeFactor' | 'intervalDays' | 'nextReviewDate'
> {
  return {
    lastReview: tr('knowledge.cardNew'),
    nextReview: tr('time.today'),
    repetitions: 0,
    easeFactor: 2.5,
    intervalDays: 0,
    nextReviewDate: new Date().toISOString(),
  };
}

export function createIndependentCard(input: NewIndependentCardInput): ReviewCard {
  const card: ReviewCard = {
    id: genId('rc'),
    noteId: null,
    projectId: input.projectId,
    noteTitle: '',
    type: input.type || 'question',
    question: input.question,
    answer: input.answer,
    difficulty: input.difficulty || 'medium',
    ...freshSchedule(),
  };
  DB.reviewCards.push(card);
  persistDB([]);
  void track('card_created', { type: card.type });
  return card;
}

const TAG = /<[^>]+>/g;

/** A reading card for the whole note. */
export function createNoteReviewCard(note: Note): ReviewCard {
  const source = note.excerpt ? note.excerpt : note.content.replace(TAG, '');
  const card: ReviewCard = {
    id: genId('rc'),
    noteId: note.id,
    projectId: null,
    noteTitle: note.title,
    type: 'article',
    question: note.title,
    answer: source.slice(0, 160),
    difficulty: 'medium',
    ...freshSchedule(),
  };
  DB.reviewCards.push(card);
  persistDB([]);
  void track('card_created', { type: 'article' });
  return card;
}

function setArchived(id: string, archived: boolean): ReviewCard | null {
  const card = DB.reviewCards.find((c) => c.id === id);
  if (!card) return null;
  card.archived = archived;
  persistDB([card]);
  return card;
}

export function archiveCard(id: string): ReviewCard | null {
  return setArchived(id, true);
}

export function restoreCard(id: string): ReviewCard | null {
  return setArchived(id, false);
}

export function deleteCard(id: string): ReviewCard | null {
  const at = DB.reviewCards.findIndex((c) => c.id === id);
  if (at < 0) return null;
  const [card] = DB.reviewCards.splice(at, 1);
  persistDB([]);
  return card;
}

/**
 * deleteCard for many cards in one pass and one save: emptying an archive of
 * thousands one card at a time would save the whole collection each time.
 * Returns the removed cards in store order; ids that match nothing are skipped.
 */
export function deleteCards(ids: Iterable<string>): ReviewCard[] {
  const gone = new Set(ids);
  const removed: ReviewCard[] = [];
  const kept = DB.reviewCards.filter((c) => {
    if (!gone.has(c.id)) return true;
    removed.push(c);
    return false;
  });
  if (removed.length === 0) return removed;
  DB.reviewCards = kept;
  persistDB([]);
  return removed;
}

// ---- notes --------------------------------------------------------------

export function deleteNoteReversible(id: string): NoteDeletion | null {
  const at = DB.notes.findIndex((n) => n.id === id);
  if (at < 0) return null;
  const [note] = DB.notes.splice(at, 1);
  const cards: ReviewCard[] = [];
  DB.reviewCards = DB.reviewCards.filter((c) => {
    if (c.noteId !== id) return true;
    cards.push(c);
    return false;
  });
  persistDB([]);
  return { note, cards };
}

export function undoDeleteNote(deletion: NoteDeletion): void {
  DB.notes.unshift(deletion.note);
  DB.reviewCards.unshift(...deletion.cards);
  persistDB([]);
}

// ---- grouping -----------------------------------------------------------

/** The group a card is listed in: its note's, or for a card without a note its project's. */
export function cardGroupKey(card: ReviewCard): string {
  return card.noteId ? card.noteId : 'indep:' + (card.projectId || 'none');
}

/** An empty group under `key`, described from the first card listed in it. */
export function newCardGroup(key: string, card: ReviewCard, findNote: (id: string) => Note | undefined): CardGroup {
  if (card.noteId) {
    const group: CardGroup = { key, noteId: card.noteId, noteTitle: card.noteTitle, isIndependent: false, cards: [] };
    const note = findNote(card.noteId);
    if (note) group.note = note;
    return group;
  }
  const project = card.projectId ? projectMap.get(card.projectId) : undefined;
  const group: CardGroup = { key, noteId: null, noteTitle: project ? project.name : tr('cards.ungrouped'), isIndependent: true, cards: [] };
  if (project) group.project = project;
  return group;
}

/** Notes by id, the first of any duplicate winning, as a search of the list would. */
export function notesById(notes: readonly Note[] = DB.notes): Map<string, Note> {
  const out = new Map<string, Note>();
  for (const n of notes) if (!out.has(n.id)) out.set(n.id, n);
  return out;
}

export function groupCardsByNote(cards: ReviewCard[]): CardGroup[] {
  const groups = new Map<string, CardGroup>();
  // one pass over the notes instead of a search per note group
  let notes: Map<string, Note> | null = null;
  const findNote = (id: string) => (notes ??= notesById()).get(id);
  for (const card of cards) {
    const key = cardGroupKey(card);
    let group = groups.get(key);
    if (!group) {
      group = newCardGroup(key, card, findNote);
      groups.set(key, group);
    }
    group.cards.push(card);
  }
  return [...groups.values()];
}
