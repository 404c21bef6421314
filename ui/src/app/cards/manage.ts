import { cardGroupKey, newCardGroup, type CardGroup } from '../../lib/store/operations';
import { dueTodayCutoff } from '../../lib/store/schedule';
import type { Note, ReviewCard } from '../../lib/store/types';

export const ALL_PROJECTS = 'all';

export type CardSort = 'new' | 'old' | 'due';
export const CARD_SORTS: readonly CardSort[] = ['new', 'old', 'due'];

export interface CardFilters {
  search: string;
  /** ALL_PROJECTS or a project id, root or child. */
  projectId: string;
  /** Chosen card types; empty means every type. */
  types: ReadonlySet<string>;
  dueToday: boolean;
  /** List archived cards instead of active ones. */
  archived: boolean;
  sort: CardSort;
}

export const DEFAULT_FILTERS: CardFilters = { search: '', projectId: ALL_PROJECTS, types: new Set(), dueToday: false, archived: false, sort: 'new' };

/** Types, due flag and archived flag each count once when set. */
export function activeFilterCount(f: Pick<CardFilters, 'types' | 'dueToday' | 'archived'>): number {
  return f.types.size + (f.dueToday ? 1 : 0) + (f.archived ? 1 : 0);
}

const searchText = (card: ReviewCard) => `${card.question}\n${card.answer}\n${card.noteTitle}`.toLowerCase();

/**
 * What the filters and the grouping read of each card, taken once per card
 * list rather than on every change: the card's project and group, and, made
 * when first needed, its lower-cased search text, its due time as a number
 * and the order of the cards by due time. Lower-casing 50,000 cards or
 * sorting them by date on every key stroke would cost more than the rest of
 * a change together. The search text joins the fields with a line feed: the
 * input is one line, so a query never matches across two of them. Projects
 * and types are kept as small numbers, so that a filter by them reads one
 * typed array instead of 50,000 card objects.
 */
export class CardIndex {
  readonly archived: Uint8Array;
  readonly archivedCount: number;
  /** Each card's project as a code of `projectCodes`, -1 without one. */
  readonly projectOf: Int32Array;
  readonly projectCodes = new Map<string, number>();
  /** Each card's type as a code of `typeCodes`. */
  readonly typeOf: Int32Array;
  readonly typeCodes = new Map<string, number>();
  /** Each card's group, numbered in the order groups first occur in the list. */
  readonly groupOf: Int32Array;
  readonly groupCount: number;
  readonly groupKeys: string[] = [];
  private texts: Array<string | undefined>;
  private warmed = 0;
  private dueAt: Float64Array | null = null;
  private dueOrder: Int32Array | null = null;
  private notes: Map<string, Note> | null = null;

  constructor(
    readonly cards: readonly ReviewCard[],
    projectOf: (card: ReviewCard) => string | null,
    private readonly notesOf: () => Map<string, Note>,
  ) {
    const n = cards.length;
    this.archived = new Uint8Array(n);
    this.projectOf = new Int32Array(n);
    this.typeOf = new Int32Array(n);
    this.groupOf = new Int32Array(n);
    this.texts = new Array(n);
    const groups = new Map<string, number>();
    let archived = 0;
    for (let i = 0; i < n; i++) {
      const card = cards[i];
      if (card.archived === true) {
        this.archived[i] = 1;
        archived++;
      }
      const project = projectOf(card);
      this.projectOf[i] = project === null ? -1 : codeOf(this.projectCodes, project);
      this.typeOf[i] = codeOf(this.typeCodes, card.type);
      const key = cardGroupKey(card);
      let g = groups.get(key);
      if (g === undefined) {
        g = this.groupKeys.length;
        groups.set(key, g);
        this.groupKeys.push(key);
      }
      this.groupOf[i] = g;
    }
    this.archivedCount = archived;
    this.groupCount = this.groupKeys.length;
  }

  textOf(i: number): string {
    let text = this.texts[i];
    if (text === undefined) {
      text = this.texts[i] = searchText(this.cards[i]);
    }
    return text;
  }

  /** The due time of each card in ms: -Infinity without one (due now), NaN when unreadable. */
  dueTimes(): Float64Array {
    if (!this.dueAt) {
      const at = new Float64Array(this.cards.length);
      this.cards.forEach((card, i) => {
        at[i] = card.nextReviewDate ? Date.parse(card.nextReviewDate) : -Infinity;
      });
      this.dueAt = at;
    }
    return this.dueAt;
  }

  /** Card positions by due time as text, earliest first, missing dates first; ties keep list order. */
  byDue(): Int32Array {
    if (!this.dueOrder) {
      const keys = this.cards.map((card) => card.nextReviewDate || '');
      this.dueOrder = Int32Array.from(keys.keys()).sort((a, b) => (keys[a] < keys[b] ? -1 : keys[a] > keys[b] ? 1 : a - b));
    }
    return this.dueOrder;
  }

  findNote(id: string): Note | undefined {
    return (this.notes ??= this.notesOf()).get(id);
  }

  /**
   * Makes about `budget` ms of what a first search, due filter or due sort
   * would need, so that the first change does not pay for all of it; false
   * once everything is made.
   */
  warm(budget: number): boolean {
    const end = performance.now() + budget;
    const n = this.cards.length;
    while (this.warmed < n) {
      const stop = Math.min(n, this.warmed + 500);
      for (let i = this.warmed; i < stop; i++) this.textOf(i);
      this.warmed = stop;
      if (performance.now() > end) return true;
    }
    if (!this.dueAt) this.dueTimes();
    else if (!this.dueOrder) this.byDue();
    return !this.dueOrder;
  }
}

/** The code of `key` in `codes`, a new one when it has none yet. */
function codeOf(codes: Map<string, number>, key: string): number {
  let code = codes.get(key);
  if (code === undefined) {
    code = codes.size;
    codes.set(key, code);
  }
  return code;
}

/**
 * The listed cards, group after group: `order` holds card positions in the
 * index, the cards of listed group p at [groupStart[p], groupStart[p + 1]).
 * Groups are described only when drawn.
 */
export class CardList {
  private described = new Map<number, CardGroup>();

  constructor(
    readonly index: CardIndex,
    readonly order: Int32Array,
    readonly groupIds: Int32Array,
    readonly groupStart: Int32Array,
  ) {}

  get groupCount(): number {
    return this.groupIds.length;
  }

  get cardCount(): number {
    return this.order.length;
  }

  sizeOf(p: number): number {
    return this.groupStart[p + 1] - this.groupStart[p];
  }

  group(p: number): CardGroup {
    let group = this.described.get(p);
    if (!group) {
      const { cards, groupKeys } = this.index;
      const from = this.groupStart[p];
      const to = this.groupStart[p + 1];
      group = newCardGroup(groupKeys[this.groupIds[p]], cards[this.order[from]], (id) => this.index.findNote(id));
      for (let k = from; k < to; k++) group.cards.push(cards[this.order[k]]);
      this.described.set(p, group);
    }
    return group;
  }
}

/**
 * The cards the manage view lists, in the chosen order, grouped by note in
 * the order the groups first occur. The chosen project matches exactly, so a
 * root project does not take in its children's cards.
 */
export function selectCards(index: CardIndex, f: CardFilters, now: number = Date.now()): CardList {
  const n = index.cards.length;
  const q = f.search.trim().toLowerCase();
  const wantArchived = f.archived ? 1 : 0;
  // a project or type no card has is code -2, which matches nothing
  const project = f.projectId === ALL_PROJECTS ? null : (index.projectCodes.get(f.projectId) ?? -2);
  let types: Uint8Array | null = null;
  if (f.types.size > 0) {
    types = new Uint8Array(index.typeCodes.size);
    for (const type of f.types) {
      const code = index.typeCodes.get(type);
      if (code !== undefined) types[code] = 1;
    }
  }
  const due = f.dueToday ? index.dueTimes() : null;
  const cutoff = dueTodayCutoff(now);
  const byDue = f.sort === 'due' ? index.byDue() : null;
  const newest = f.sort === 'new';
  const { archived, projectOf, typeOf } = index;

  const picked = new Int32Array(n);
  let m = 0;
  for (let k = 0; k < n; k++) {
    const i = byDue ? byDue[k] : newest ? n - 1 - k : k;
    if (archived[i] !== wantArchived) continue;
    if (project !== null && projectOf[i] !== project) continue;
    if (types && types[typeOf[i]] === 0) continue;
    // a card without a due time is due now
    if (due && !(due[i] <= cutoff)) continue;
    if (q && !index.textOf(i).includes(q)) continue;
    picked[m++] = i;
  }

  // counting sort of the picked cards into their groups, keeping both orders
  const { groupOf } = index;
  const counts = new Int32Array(index.groupCount);
  const firstSeen: number[] = [];
  for (let k = 0; k < m; k++) {
    const g = groupOf[picked[k]];
    if (counts[g]++ === 0) firstSeen.push(g);
  }
  const groupIds = Int32Array.from(firstSeen);
  const groupStart = new Int32Array(groupIds.length + 1);
  for (let p = 0; p < groupIds.length; p++) {
    const g = groupIds[p];
    groupStart[p + 1] = groupStart[p] + counts[g];
    counts[g] = groupStart[p]; // from here on: where the group's next card goes
  }
  const order = new Int32Array(m);
  for (let k = 0; k < m; k++) order[counts[groupOf[picked[k]]]++] = picked[k];
  return new CardList(index, order, groupIds, groupStart);
}
