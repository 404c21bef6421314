// A small collection for the cards screen: notes under a root and its child,
// cards on them, standalone cards, an archived one.
import { card, collection } from './frame-harness.mjs';

export const note = (id, projectId, title) => ({ id, title, excerpt: '', source: 'manual', projectId, tags: [], status: 'archived', createdAt: '2026-01-01', favorite: false, content: '' });

export function cardsCollection() {
  const notes = [note('n-opt', 'p-a1', 'Optics basics'), note('n-mech', 'p-a', 'Mechanics'), note('n-waves', 'p-a', 'Waves'), note('n-poem', 'p-b', 'Poems to keep')];
  const cards = [
    card('c1', { noteId: 'n-opt', projectId: null, noteTitle: 'Optics basics', question: 'What bends light in a lens?', answer: 'Refraction at the curved surfaces.', difficulty: 'easy' }),
    card('c2', { noteId: 'n-mech', projectId: null, noteTitle: 'Mechanics', question: 'State Newton’s second law', answer: 'F = m · a', difficulty: 'hard', dueIn: 3 }),
    card('c3', { noteId: 'n-mech', projectId: null, noteTitle: 'Mechanics', question: 'Unit of force?', answer: 'The newton', dueIn: 5 }),
    card('c4', { noteId: 'n-waves', projectId: null, noteTitle: 'Waves', type: 'article', question: 'Standing waves', answer: 'Nodes and antinodes between two fixed ends.' }),
    card('c5', { noteId: 'n-poem', projectId: null, noteTitle: 'Poems to keep', question: 'Who wrote “The Road Not Taken”?', answer: 'Robert Frost', difficulty: 'easy', dueIn: 2 }),
    card('s1', { projectId: 'p-a', question: 'Speed of light in vacuum?', answer: 'About 299,792 km/s' }),
    card('s2', { projectId: 'p-a1', question: 'Focal length of a flat mirror?', answer: 'Infinite', dueIn: 9 }),
    card('s3', { projectId: 'p-b', question: 'A haiku has how many syllables?', answer: '17 (5-7-5)' }),
    card('z1', { projectId: 'p-b', question: 'An archived card', answer: 'Kept out of review', archived: true }),
  ];
  return collection({ notes, cards });
}
