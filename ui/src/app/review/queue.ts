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

interface Scope {
  unarchived: ReviewCard[];
  due: ReviewCard[];
}

const NO_CARDS: Readonly<Scope> = { unarchived: [], due: [] };

interface Source {
  reviewCards: readonly ReviewCard[];
  notes: readonly { id: string; projectId: string }[];
  projects: readonly RootLike[];
}

/**
 * The review lists of one visit, kept equal to buildReviewLists at the time of
 * the last update without reading every card again: a rating changes one
 * card's due time, so only that card moves in or out of the due lists, which
 * stay in store order by binary search. Whenever that shortcut could differ
 * from a full reading, the lists are built afresh: another list of records,
 * a card added or removed, an archived card, a waiting card come within the
 * due window, or the clock set back.
 */
export class ReviewIndex {
  private all: Scope = NO_CARDS;
  private byRoot = new Map<string, Scope>();
  private entries = new Map<ReviewCard, { place: number; scope: Scope | undefined }>();
  /** Due time text of the waiting card that comes due first. */
  private soonest: string | null = null;
  private soonestAt = Infinity;
  private at = 0;
  private built: readonly unknown[] = [];

  constructor(
    private readonly db: Source,
    now: number,
  ) {
    this.build(now);
  }

  lists(filter: string): ReviewLists {
    const { unarchived, due } = this.all;
    const scope = filter === ALL ? this.all : (this.byRoot.get(filter) ?? NO_CARDS);
    return { unarchived, due, queue: due.length > 0 ? scope.due : scope.unarchived };
  }

  /** Unarchived cards whose root project is this one. */
  count(rootId: string): number {
    return this.byRoot.get(rootId)?.unarchived.length ?? 0;
  }

  /** Brings the lists to `now`, after `changed` (when given) got a new due time or was archived. */
  update(now: number, changed?: ReviewCard): void {
    const entry = changed && this.entries.get(changed);
    if (this.stale(now) || (changed && (!entry || changed.archived === true))) return this.build(now);
    this.at = now;
    if (!changed || !entry) return;
    const due = isDueToday(changed.nextReviewDate, now);
    this.keep(this.all.due, changed, entry.place, due);
    if (entry.scope) this.keep(entry.scope.due, changed, entry.place, due);
    if (!due) this.waiting(changed);
  }

  private signature(): unknown[] {
    const { reviewCards, notes, projects } = this.db;
    return [reviewCards, reviewCards.length, notes, notes.length, projects, projects.length];
  }

  private stale(now: number): boolean {
    const changed = this.signature().some((v, i) => v !== this.built[i]);
    return changed || now < this.at || (this.soonest !== null && isDueToday(this.soonest, now));
  }

  private build(now: number): void {
    const rootOf = makeRootResolver(this.db);
    const { unarchived, due } = buildReviewLists(this.db.reviewCards, ALL, rootOf, now);
    this.all = { unarchived, due };
    this.byRoot = new Map();
    this.entries = new Map();
    this.soonest = null;
    this.soonestAt = Infinity;
    // Both lists keep store order, so one walk tells the due cards apart.
    let next = 0;
    unarchived.forEach((card, place) => {
      const root = rootOf(card);
      let scope: Scope | undefined;
      if (root !== null) {
        scope = this.byRoot.get(root);
        if (!scope) this.byRoot.set(root, (scope = { unarchived: [], due: [] }));
        scope.unarchived.push(card);
      }
      this.entries.set(card, { place, scope });
      if (due[next] === card) {
        next++;
        scope?.due.push(card);
      } else this.waiting(card);
    });
    this.built = this.signature();
    this.at = now;
  }

  private waiting(card: ReviewCard): void {
    const t = Date.parse(card.nextReviewDate);
    if (t < this.soonestAt) {
      this.soonestAt = t;
      this.soonest = card.nextReviewDate;
    }
  }

  /** Puts the card into a list in store order, or takes it out. */
  private keep(list: ReviewCard[], card: ReviewCard, place: number, inList: boolean): void {
    let lo = 0;
    let hi = list.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.entries.get(list[mid])!.place < place) lo = mid + 1;
      else hi = mid;
    }
    const present = list[lo] === card;
    if (inList && !present) list.splice(lo, 0, card);
    else if (!inList && present) list.splice(lo, 1);
  }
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
