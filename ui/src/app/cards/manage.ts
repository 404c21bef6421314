import { isDueToday } from '../../lib/store/schedule';
import type { ReviewCard } from '../../lib/store/types';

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

/**
 * Lower-cased search text of each card, made once per card and kept until
 * the list is rebuilt: lower-casing 50,000 cards on every key stroke would
 * cost more than the whole filter. The input is one line, so joining the
 * fields with a line feed never lets a query match across two of them.
 */
export class SearchTexts {
  private texts = new WeakMap<ReviewCard, string>();
  of(card: ReviewCard): string {
    let text = this.texts.get(card);
    if (text === undefined) {
      text = `${card.question}\n${card.answer}\n${card.noteTitle}`.toLowerCase();
      this.texts.set(card, text);
    }
    return text;
  }
}

/**
 * The cards the manage view lists, in the chosen order. `projectOf` answers
 * as getCardProjectId does; the chosen project matches exactly, so a root
 * project does not take in its children's cards.
 */
export function selectCards(
  cards: readonly ReviewCard[],
  f: CardFilters,
  projectOf: (card: ReviewCard) => string | null,
  texts: SearchTexts,
  now: number = Date.now(),
): ReviewCard[] {
  const q = f.search.trim().toLowerCase();
  const out: ReviewCard[] = [];
  for (const card of cards) {
    if ((card.archived === true) !== f.archived) continue;
    if (f.projectId !== ALL_PROJECTS && projectOf(card) !== f.projectId) continue;
    if (f.types.size > 0 && !f.types.has(card.type)) continue;
    // a card without a due time is due now
    if (f.dueToday && card.nextReviewDate && !isDueToday(card.nextReviewDate, now)) continue;
    if (q && !texts.of(card).includes(q)) continue;
    out.push(card);
  }
  if (f.sort === 'new') out.reverse();
  else if (f.sort === 'due') {
    // as text, earliest first, missing dates first; the sort is stable
    out.sort((a, b) => {
      const x = a.nextReviewDate || '';
      const y = b.nextReviewDate || '';
      return x < y ? -1 : x > y ? 1 : 0;
    });
  }
  return out;
}
