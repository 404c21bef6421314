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

/**
 * Case-insensitive substring search over notes, projects (roots and their
 * direct children) and cards, in store order. No index: one linear pass each.
 */
export function searchCollection(query: string, db: Source, projects: ReadonlyMap<string, Project>): SearchResult[] {
  const q = query.trim().toLowerCase();
  if (!q) return [];
  const out: SearchResult[] = [];
  const has = (text: string | undefined) => !!text && text.toLowerCase().includes(q);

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
  // Descriptors repeat across cards: build each distinct one once.
  const descriptors = new Map<string, string>();
  for (const card of db.reviewCards) {
    const projectId = (card.noteId ? noteProject.get(card.noteId) : undefined) ?? card.projectId ?? null;
    const key = `${card.type === 'question' ? 1 : 0}${card.noteId ? 0 : 1}${card.archived ? 1 : 0}${projectId ?? ''}`;
    let descriptor = descriptors.get(key);
    if (descriptor === undefined) {
      const projectName = projectId ? projects.get(projectId)?.name : undefined;
      const parts = [card.type === 'question' ? typeQuestion : typeReading];
      if (!card.noteId) parts.push(independent);
      if (projectName) parts.push(projectName);
      if (card.archived) parts.push(archived);
      descriptor = parts.join(' · ');
      descriptors.set(key, descriptor);
    }
    if (!has(`${card.question} ${card.answer} ${card.noteTitle} ${descriptor}`)) continue;
    out.push({
      group: 'cards',
      id: card.id,
      title: card.question,
      description: descriptor,
      target: card.noteId ? noteTarget(card.noteId) : '/cards',
    });
  }
  return out;
}
