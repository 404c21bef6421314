import { tr } from '../lib/i18n';
import type { Collection, Project, ReviewCard } from '../lib/store/types';

export type SearchGroup = 'notes' | 'projects' | 'cards';

export interface SearchResult {
  group: SearchGroup;
  id: string;
  title: string;
  description: string;
  /** The note a choice opens; null for a project or a standalone card. */
  noteId: string | null;
}

/** The results of one group, in store order; a result is built when asked for. */
export interface GroupResults {
  group: SearchGroup;
  count: number;
  at(index: number): SearchResult;
}

type Source = Pick<Collection, 'notes' | 'projects' | 'reviewCards'>;

/**
 * Route path with its query for a chosen result. Built on choice rather than
 * for every result: encoding an id costs more than finding the card.
 */
export function resultTarget(result: SearchResult): string {
  if (result.noteId !== null) return '/knowledge?note=' + encodeURIComponent(result.noteId);
  return result.group === 'cards' ? '/cards' : '/knowledge';
}

/** Between the parts of a card's descriptor. */
const SEPARATOR = ' · ';
const REGEXP_SYNTAX = /[\\^$.*+?()[\]{}|]/g;
const CASED = /\p{Cased}/u;
const PRINTABLE_ASCII = /^[ -~]*$/;
/** The only letters outside ASCII that fold to ASCII ones. */
const ASCII_FOLDS: Readonly<Record<string, string>> = { k: '\u212a', s: '\u017f' };
const ASCII_PATTERN = /[\\^$.*+?()[\]{}|]|[ks]/gi;

type Matcher = (text: string) => boolean;

/**
 * Case-insensitive substring test for `text`, by Unicode simple case folding,
 * in place: lower-casing every field would copy the whole collection on each
 * query. Text without a cased letter (CJK, digits, punctuation) needs no
 * folding at all. For ASCII text a RegExp without the `u` flag folds the same
 * once the Kelvin sign and the long s are spelled out, and runs several times
 * faster.
 */
function literal(text: string): Matcher {
  if (!CASED.test(text)) return (field) => field.includes(text);
  const re = PRINTABLE_ASCII.test(text)
    ? new RegExp(
        text.replace(ASCII_PATTERN, (c) => {
          const fold = ASCII_FOLDS[c.toLowerCase()];
          return fold ? `[${c}${fold}]` : '\\' + c;
        }),
        'i',
      )
    : new RegExp(text.replace(REGEXP_SYNTAX, '\\$&'), 'iu');
  return (field) => re.test(field);
}

/** The test of the trimmed query, or null for a blank one. */
export function queryMatcher(query: string): Matcher | null {
  const q = query.trim();
  return q ? literal(q) : null;
}

/**
 * Case-insensitive substring search over notes, projects (roots and their
 * direct children) and cards, in store order, answering the groups that have
 * results. No index: one linear pass each. The results themselves are built
 * only as they are shown, so a query that finds every card stays cheap.
 */
export function searchCollection(query: string, db: Source, projects: ReadonlyMap<string, Project>): GroupResults[] {
  const q = query.trim();
  if (!q) return [];
  const matches = literal(q);
  const has = (text: string | undefined) => !!text && matches(text);
  const out: GroupResults[] = [];

  const notes = db.notes.filter((note) => has(note.title) || has(note.excerpt));
  out.push({
    group: 'notes',
    count: notes.length,
    at: (i) => ({ group: 'notes', id: notes[i].id, title: notes[i].title, description: projects.get(notes[i].projectId)?.name ?? '', noteId: notes[i].id }),
  });

  const matchedProjects: SearchResult[] = [];
  for (const root of db.projects) {
    if (has(root.name)) {
      matchedProjects.push({ group: 'projects', id: root.id, title: root.name, description: tr('search.noteCount', { n: root.noteCount }), noteId: null });
    }
    for (const child of root.children ?? []) {
      if (!has(child.name)) continue;
      matchedProjects.push({ group: 'projects', id: child.id, title: child.name, description: tr('search.subProject', { name: root.name }), noteId: null });
    }
  }
  out.push({ group: 'projects', count: matchedProjects.length, at: (i) => matchedProjects[i] });

  // A card matches on its fields joined by single blanks. Each blank-free
  // piece of the query must then lie within one field, so only cards holding
  // every piece pay for the joined copy; a query without a blank is one piece
  // and needs no copy at all. Pieces without case first, as the cheaper
  // test, then longer ones first, as they rule out more cards.
  const pieces = q
    .split(' ')
    .filter(Boolean)
    .sort((a, b) => Number(CASED.test(a)) - Number(CASED.test(b)) || b.length - a.length)
    .map(literal);
  const joined = pieces.length > 1;

  const labels = [tr('search.typeReading'), tr('search.typeQuestion'), tr('search.independentCard'), tr('search.archived')];
  // Descriptors repeat across cards: build and test each distinct one once,
  // by project and then by the three flags, so no key string is built per card.
  const descriptors = new Map<string, Array<{ text: string; hits: boolean[] }>>();
  const descriptor = (projectId: string, flags: number) => {
    let byFlags = descriptors.get(projectId);
    if (!byFlags) descriptors.set(projectId, (byFlags = []));
    let found = byFlags[flags];
    if (!found) {
      const projectName = projectId ? projects.get(projectId)?.name : undefined;
      const parts = [labels[flags & 1]];
      if (flags & 2) parts.push(labels[2]);
      if (projectName) parts.push(projectName);
      if (flags & 4) parts.push(labels[3]);
      const text = parts.join(SEPARATOR);
      found = byFlags[flags] = { text, hits: pieces.map((piece) => piece(text)) };
    }
    return found;
  };
  // The project of a card is its note's when the note exists, else its own
  // (as getCardProjectId answers).
  const noteProject = new Map<string, string>();
  const mapNotes = (wanted?: ReadonlySet<string | null>) => {
    for (const note of db.notes) if (!wanted || wanted.has(note.id)) noteProject.set(note.id, note.projectId);
  };
  const projectOf = (card: ReviewCard) => (card.noteId ? noteProject.get(card.noteId) : undefined) ?? card.projectId ?? '';
  const flagsOf = (card: ReviewCard) => (card.type === 'question' ? 1 : 0) | (card.noteId ? 0 : 2) | (card.archived ? 4 : 0);
  // A blank-free piece lies within one part of a descriptor or its separator,
  // and a match that goes on past the first label holds the separator. So
  // unless a piece is in a project name or the separator, the descriptor
  // without its project decides, and only the cards found need their project.
  const byProject =
    pieces.some((piece) => piece(SEPARATOR)) || [...projects.values()].some((project) => pieces.some((piece) => piece(project.name)));
  if (byProject) mapNotes();

  const cards: ReviewCard[] = [];
  for (const card of db.reviewCards) {
    const { text, hits } = descriptor(byProject ? projectOf(card) : '', flagsOf(card));
    let inFields = true;
    for (let i = 0; inFields && i < pieces.length; i++) {
      const piece = pieces[i];
      inFields = hits[i] || piece(card.question) || piece(card.answer) || piece(card.noteTitle);
    }
    if (inFields && (!joined || matches(`${card.question} ${card.answer} ${card.noteTitle} ${text}`))) cards.push(card);
  }
  // Mapping just the found cards' notes pays while they are fewer than the notes.
  let mapped = byProject;
  out.push({
    group: 'cards',
    count: cards.length,
    at: (i) => {
      if (!mapped) mapNotes(cards.length < db.notes.length ? new Set(cards.map((card) => card.noteId)) : undefined);
      mapped = true;
      const card = cards[i];
      return { group: 'cards', id: card.id, title: card.question, description: descriptor(projectOf(card), flagsOf(card)).text, noteId: card.noteId || null };
    },
  });
  return out.filter((group) => group.count > 0);
}
