import { tr } from '../lib/i18n';
import type { Collection, Project } from '../lib/store/types';

export type SearchGroup = 'notes' | 'projects' | 'cards';
export const SEARCH_GROUPS: readonly SearchGroup[] = ['notes', 'projects', 'cards'];

export interface SearchResult {
  group: SearchGroup;
  id: string;
  title: string;
  description: string;
  /** Route path with its query. */
  target: string;
}

type Source = Pick<Collection, 'notes' | 'projects' | 'reviewCards'>;

function noteTarget(noteId: string): string {
  return '/knowledge?note=' + encodeURIComponent(noteId);
}

const REGEXP_SYNTAX = /[\\^$.*+?()[\]{}|]/g;

/**
 * Case-insensitive substring test for the trimmed query, or null for a blank
 * one. A RegExp with the `i` and `u` flags compares by Unicode simple case
 * folding in place, where lower-casing every field would copy the whole
 * collection on each query.
 */
export function queryMatcher(query: string): ((text: string) => boolean) | null {
  const q = query.trim();
  if (!q) return null;
  const re = new RegExp(q.replace(REGEXP_SYNTAX, '\\$&'), 'iu');
  return (text) => re.test(text);
}

/**
 * Case-insensitive substring search over notes, projects (roots and their
 * direct children) and cards, in store order. No index: one linear pass each.
 */
export function searchCollection(query: string, db: Source, projects: ReadonlyMap<string, Project>): SearchResult[] {
  const matches = queryMatcher(query);
  if (!matches) return [];
  const has = (text: string | undefined) => !!text && matches(text);
  const out: SearchResult[] = [];

  for (const note of db.notes) {
    if (!has(note.title) && !has(note.excerpt)) continue;
    out.push({
      group: 'notes',
      id: note.id,
      title: note.title,
      description: projects.get(note.projectId)?.name ?? '',
      target: noteTarget(note.id),
    });
  }

  for (const root of db.projects) {
    if (has(root.name)) {
      out.push({ group: 'projects', id: root.id, title: root.name, description: tr('search.noteCount', { n: root.noteCount }), target: '/knowledge' });
    }
    for (const child of root.children ?? []) {
      if (!has(child.name)) continue;
      out.push({ group: 'projects', id: child.id, title: child.name, description: tr('search.subProject', { name: root.name }), target: '/knowledge' });
    }
  }

  const typeQuestion = tr('search.typeQuestion');
  const typeReading = tr('search.typeReading');
  const independent = tr('search.independentCard');
  const archived = tr('search.archived');
  // The project of a card is its note's when the note exists, else its own
  // (as getCardProjectId answers); one map keeps this pass linear.
  const noteProject = new Map<string, string>();
  for (const note of db.notes) noteProject.set(note.id, note.projectId);
  // Descriptors repeat across cards: build and test each distinct one once,
  // by project and then by the three flags, so no key string is built per card.
  const descriptors = new Map<string, Array<{ text: string; hit: boolean }>>();
  // The fields are joined by single blanks, so a match that spans two of them
  // holds a blank: a query without one is tested field by field, uncopied.
  const joined = query.trim().includes(' ');
  for (const card of db.reviewCards) {
    const projectId = (card.noteId ? noteProject.get(card.noteId) : undefined) ?? card.projectId ?? '';
    const flags = (card.type === 'question' ? 4 : 0) | (card.noteId ? 0 : 2) | (card.archived ? 1 : 0);
    let byFlags = descriptors.get(projectId);
    if (!byFlags) descriptors.set(projectId, (byFlags = []));
    let descriptor = byFlags[flags];
    if (!descriptor) {
      const projectName = projectId ? projects.get(projectId)?.name : undefined;
      const parts = [card.type === 'question' ? typeQuestion : typeReading];
      if (!card.noteId) parts.push(independent);
      if (projectName) parts.push(projectName);
      if (card.archived) parts.push(archived);
      const text = parts.join(' · ');
      descriptor = byFlags[flags] = { text, hit: matches(text) };
    }
    const hit = joined
      ? matches(`${card.question} ${card.answer} ${card.noteTitle} ${descriptor.text}`)
      : descriptor.hit || has(card.question) || has(card.answer) || has(card.noteTitle);
    if (!hit) continue;
    out.push({
      group: 'cards',
      id: card.id,
      title: card.question,
      description: descriptor.text,
      target: card.noteId ? noteTarget(card.noteId) : '/cards',
    });
  }
  return out;
}
