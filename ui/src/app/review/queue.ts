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
  /** Where each due card stands among the unarchived ones, ascending. */
  duePlaces: number[];
}

const noCards = (): Scope => ({ unarchived: [], due: [], duePlaces: [] });
const NO_CARDS: Readonly<Scope> = noCards();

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
  private rootOf: (card: ReviewCard) => string | null = () => null;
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
    if (this.stale(now)) return this.build(now);
    this.at = now;
    if (!changed) return;
    const place = changed.archived === true ? -1 : this.all.unarchived.indexOf(changed);
    if (place < 0) return this.build(now);
    const due = isDueToday(changed.nextReviewDate, now);
    this.keep(this.all, changed, place, due);
    const root = this.rootOf(changed);
    const scope = root === null ? undefined : this.byRoot.get(root);
    if (scope) this.keep(scope, changed, place, due);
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
    this.all = { unarchived, due, duePlaces: [] };
    this.byRoot = new Map();
    this.rootOf = rootOf;
    this.soonest = null;
    this.soonestAt = Infinity;
    // Both lists keep store order, so one walk tells the due cards apart.
    let next = 0;
    for (let place = 0; place < unarchived.length; place++) {
      const card = unarchived[place];
      const root = rootOf(card);
      let scope: Scope | undefined;
      if (root !== null) {
        scope = this.byRoot.get(root);
        if (!scope) this.byRoot.set(root, (scope = noCards()));
        scope.unarchived.push(card);
      }
      if (due[next] !== card) {
        this.waiting(card);
        continue;
      }
      next++;
      this.all.duePlaces.push(place);
      scope?.due.push(card);
      scope?.duePlaces.push(place);
    }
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

  /** Puts the card at `place` into the scope's due list in store order, or takes it out. */
  private keep(scope: Scope, card: ReviewCard, place: number, due: boolean): void {
    const places = scope.duePlaces;
    let lo = 0;
    let hi = places.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (places[mid] < place) lo = mid + 1;
      else hi = mid;
    }
    const present = places[lo] === place;
    if (due && !present) {
      scope.due.splice(lo, 0, card);
      places.splice(lo, 0, place);
    } else if (!due && present) {
      scope.due.splice(lo, 1);
      places.splice(lo, 1);
    }
  }
}

/** The index held inside a queue of `length` entries (0 when it is empty). */
export function clampIndex(index: number, length: number): number {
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
