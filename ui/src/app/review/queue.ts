import { getCardRootProjectId } from '../../lib/store/operations';
import { isDueToday } from '../../lib/store/schedule';
import type { ReviewCard } from '../../lib/store/types';

export const ALL = 'all';

export interface ReviewLists {
  unarchived: ReviewCard[];
  due: ReviewCard[];
  /** Due cards, or every unarchived card for practice when none is due; then filtered. */
  queue: ReviewCard[];
}

export function buildReviewLists(
  cards: readonly ReviewCard[],
  filter: string,
  rootOf: (card: ReviewCard) => string | null = getCardRootProjectId,
  now: number = Date.now(),
): ReviewLists {
  const unarchived = cards.filter((c) => c.archived !== true);
  const due = unarchived.filter((c) => isDueToday(c.nextReviewDate, now));
  const base = due.length > 0 ? due : unarchived;
  const queue = filter === ALL ? base : base.filter((c) => rootOf(c) === filter);
  return { unarchived, due, queue };
}

function clampIndex(index: number, length: number): number {
  if (length === 0) return 0;
  return Math.max(0, Math.min(index, length - 1));
}

/**
 * Where to go after rating the card at `index`: the card that followed it.
 * Still queued → one past its new place; gone → the same place, which the
 * following card has moved into.
 */
export function indexAfterRating(ratedId: string, index: number, rebuilt: readonly ReviewCard[]): number {
  const at = rebuilt.findIndex((c) => c.id === ratedId);
  return clampIndex(at >= 0 ? at + 1 : index, rebuilt.length);
}

/** After archiving: the card that moves into the place, or the new last one. */
export function indexAfterArchive(index: number, oldQueueLength: number): number {
  return Math.max(0, Math.min(index, oldQueueLength - 2));
}

/** Minutes left at 0.7 minutes a card. */
export function etaMinutes(queueLength: number, reviewed: number): number {
  return Math.max(0, Math.ceil((queueLength - reviewed) * 0.7));
}

/** "…" joins a question cut to `max` characters. */
export function shortTitle(question: string, max: number, ellipsis: boolean): string {
  if (question.length <= max) return question;
  return question.slice(0, max) + (ellipsis ? '…' : '');
}

/**
 * getCardRootProjectId for many cards at once: the same answer, from maps
 * built in one pass, so the tabs and the filter stay linear on big collections.
 */
export function makeRootResolver(db: { notes: readonly { id: string; projectId: string }[]; projects: readonly RootLike[] }) {
  const noteProject = new Map<string, string>();
  for (const n of db.notes) if (!noteProject.has(n.id)) noteProject.set(n.id, n.projectId);
  const rootOf = new Map<string, string>();
  // The first root that is or holds an id wins, as a find over the tree does.
  for (const p of db.projects) {
    if (!rootOf.has(p.id)) rootOf.set(p.id, p.id);
    for (const c of p.children ?? []) if (!rootOf.has(c.id)) rootOf.set(c.id, p.id);
  }
  return (card: ReviewCard): string | null => {
    let id: string | null = null;
    const fromNote = card.noteId ? noteProject.get(card.noteId) : undefined;
    if (fromNote !== undefined) id = fromNote;
    else id = card.projectId ?? null;
    if (id === null) return null;
    return rootOf.get(id) ?? null;
  };
}

interface RootLike {
  id: string;
  children?: readonly { id: string }[];
}
