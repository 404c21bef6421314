import { beforeEach, describe, expect, it, vi } from 'vitest';
import { applySnapshot, DB, projectMap } from './db';
import {
  archiveCard,
  cardProjectLookup,
  countProjectNotes,
  createIndependentCard,
  createNoteReviewCard,
  createProject,
  deleteCard,
  deleteCards,
  deleteNoteReversible,
  deleteProjectCascade,
  getCardProjectId,
  getCardRootProjectId,
  getProjectDeleteStats,
  groupCardsByNote,
  restoreCard,
  undoDeleteNote,
} from './operations';
import { onCollectionSaved } from './saved';
import type { Note, ReviewCard, RootProject } from './types';

const saves = { n: 0 };
onCollectionSaved(() => void saves.n++);
const events = vi.hoisted(() => [] as Array<[string, unknown]>);
vi.mock('../cloud/analytics', () => ({ track: async (type: string, meta: unknown) => void events.push([type, meta]) }));

function note(id: string, projectId: string, extra: Partial<Note> = {}): Note {
  return { id, title: 'T ' + id, excerpt: '', source: 'manual', projectId, tags: [], status: 'archived', createdAt: '2026-01-01', favorite: false, content: '', ...extra };
}

function card(id: string, noteId: string | null, projectId?: string | null, extra: Partial<ReviewCard> = {}): ReviewCard {
  const c: ReviewCard = { id, noteId, noteTitle: noteId ? 'T ' + noteId : '', type: 'question', question: 'q', answer: 'a', difficulty: 'medium', lastReview: '', nextReview: '', repetitions: 3, easeFactor: 2.2, intervalDays: 7, nextReviewDate: '2026-02-01T00:00:00.000Z', ...extra };
  if (projectId !== undefined) c.projectId = projectId;
  return c;
}

// Root A with children A1, A2 (A2 carrying a third-level A2x from imported data); root B.
function fixture() {
  const projects: RootProject[] = [
    {
      id: 'A', name: 'Alpha', color: '#111111', noteCount: 0,
      children: [
        { id: 'A1', name: 'Alpha one', color: '#111111', noteCount: 0 },
        { id: 'A2', name: 'Alpha two', color: '#111111', noteCount: 0, children: [{ id: 'A2x', name: 'deep', color: '#111111', noteCount: 0 }] },
      ],
    },
    { id: 'B', name: 'Beta', color: '#222222', noteCount: 0, children: [] },
  ];
  applySnapshot({
    version: 1,
    projects,
    notes: [note('nA', 'A'), note('nA1', 'A1'), note('nA2', 'A2'), note('nB', 'B'), note('nDeep', 'A2x')],
    inboxItems: [],
    reviewCards: [
      card('c-nA', 'nA'),
      card('c-nA1', 'nA1', 'B'), // note in A1, own project B
      card('c-nA2', 'nA2'),
      card('c-nB', 'nB', 'A1'), // note in B, own project A1: follows its note
      card('c-ind-A1', null, 'A1'),
      card('c-ind-B', null, 'B'),
      card('c-orphan', 'gone', 'A'), // note no longer exists, own project A
      card('c-none', null, null),
      card('c-deep', 'nDeep'),
    ],
  });
  saves.n = 0;
  events.length = 0;
}

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('veskora-locale', 'zh');
  fixture();
});

const ids = (list: Array<{ id: string }>) => list.map((x) => x.id);

describe('card to project', () => {
  it.each([
    ['note card follows its note', 'c-nB', 'B', 'B'],
    ['note card whose note moved under a child', 'c-nA1', 'A1', 'A'],
    ['independent card of a child', 'c-ind-A1', 'A1', 'A'],
    ['card whose note is gone uses its own project', 'c-orphan', 'A', 'A'],
    ['card without a project', 'c-none', null, null],
    ['third-level project has no root', 'c-deep', 'A2x', null],
  ])('%s', (_n, id, project, root) => {
    const c = DB.reviewCards.find((x) => x.id === id)!;
    expect(getCardProjectId(c)).toBe(project);
    expect(getCardRootProjectId(c)).toBe(root);
  });

  it('the bulk lookup answers as getCardProjectId for every card, a note filed nowhere included', () => {
    DB.notes.push(note('nEmpty', ''));
    DB.reviewCards.push(card('c-empty', 'nEmpty', 'B'));
    const lookup = cardProjectLookup();
    for (const c of DB.reviewCards) expect([c.id, lookup(c)]).toEqual([c.id, getCardProjectId(c)]);
    expect(lookup(DB.reviewCards.at(-1)!)).toBe('');
  });
});

describe('projects', () => {
  it('deleting a root removes its subtree, their notes and cards, matching the stats taken before', () => {
    const before = getProjectDeleteStats('A');
    // A, A1, A2 and A2x below A2; the orphan card stays, its note is gone.
    expect(before).toEqual({ projects: 4, notes: 4, cards: 5 });
    expect(saves.n).toBe(0);
    expect(deleteProjectCascade('A')).toEqual(before);
    expect(ids(DB.projects)).toEqual(['B']);
    expect(ids(DB.notes)).toEqual(['nB']);
    // c-nA1 goes with its note despite its own project B; c-orphan stays: its note no longer exists.
    expect(ids(DB.reviewCards)).toEqual(['c-nB', 'c-ind-B', 'c-orphan', 'c-none']);
    expect([...projectMap.keys()]).toEqual(['B']);
    expect(saves.n).toBe(1);
  });

  it('a card made from a note of A but carrying project B survives deleting B', () => {
    expect(deleteProjectCascade('B')).toEqual({ projects: 1, notes: 1, cards: 2 });
    expect(ids(DB.reviewCards)).toContain('c-nA1');
    expect(ids(DB.reviewCards)).not.toContain('c-nB');
  });

  it('deleting a child removes it from its parent only', () => {
    expect(deleteProjectCascade('A1')).toEqual({ projects: 1, notes: 1, cards: 2 });
    expect(ids(DB.projects[0].children)).toEqual(['A2']);
    expect(projectMap.has('A')).toBe(true);
  });

  it.each(['A2x', 'nope'])('an id outside projectMap (%s) gives zeros and changes nothing', (id) => {
    const snapshot = JSON.stringify(DB);
    expect(getProjectDeleteStats(id)).toEqual({ projects: 0, notes: 0, cards: 0 });
    expect(deleteProjectCascade(id)).toEqual({ projects: 0, notes: 0, cards: 0 });
    expect(JSON.stringify(DB)).toBe(snapshot);
    expect(saves.n).toBe(0);
  });

  it('counts only notes filed directly under the project', () => {
    expect([countProjectNotes('A'), countProjectNotes('A1'), countProjectNotes('zzz')]).toEqual([1, 1, 0]);
  });

  it.each([
    [undefined, 'root'],
    ['', 'root'],
    ['B', 'B'],
    ['A1', 'root'],
    ['missing', 'root'],
  ])('createProject with parent %j files it under %s', (parentId, where) => {
    vi.useFakeTimers({ now: new Date('2026-01-01T00:00:00.000Z') });
    try {
      const p = createProject({ name: 'New', color: '#333333', parentId });
      expect(p).toEqual({ id: 'pmjuohs00', name: 'New', color: '#333333', noteCount: 0, children: [] });
      const list = where === 'root' ? DB.projects : DB.projects.find((r) => r.id === where)!.children;
      expect(list[list.length - 1]).toBe(p);
      expect(projectMap.get(p.id)).toBe(p);
      expect(saves.n).toBe(1);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('cards', () => {
  it.each([
    ['defaults', { projectId: 'B', question: 'Q', answer: 'A' }, 'question', 'medium'],
    ['reading, hard', { projectId: 'B', question: 'Q', answer: 'A', type: 'article', difficulty: 'hard' }, 'article', 'hard'],
  ] as const)('createIndependentCard with %s', (_n, input, type, difficulty) => {
    localStorage.setItem('veskora-locale', 'en');
    vi.useFakeTimers({ now: new Date('2026-05-05T10:00:00.000Z') });
    try {
      const c = createIndependentCard(input);
      expect(c).toMatchObject({ noteId: null, projectId: 'B', noteTitle: '', type, difficulty, lastReview: 'New', nextReview: 'Today', repetitions: 0, easeFactor: 2.5, intervalDays: 0, nextReviewDate: '2026-05-05T10:00:00.000Z' });
      expect(c.id).toMatch(new RegExp('^rc' + Date.parse('2026-05-05T10:00:00.000Z').toString(36) + '[0-9a-z]{0,4}$'));
      expect(DB.reviewCards[DB.reviewCards.length - 1]).toBe(c);
      expect(saves.n).toBe(1);
      expect(events).toEqual([['card_created', { type }]]);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ['the excerpt when present', { excerpt: 'Short summary', content: '<p>body</p>' }, 'Short summary'],
    ['the content without tags, cut to 160', { excerpt: '', content: '<h2>Head</h2><p>' + 'x'.repeat(200) + '</p>' }, 'Head' + 'x'.repeat(156)],
    ['a lone "<>" is not a tag', { excerpt: '', content: 'a <> b <i>c</i>' }, 'a <> b c'],
  ])('createNoteReviewCard takes %s', (_n, extra, answer) => {
    const n = note('nX', 'B', { title: 'Title X', ...extra });
    const c = createNoteReviewCard(n);
    expect(c).toMatchObject({ noteId: 'nX', projectId: null, noteTitle: 'Title X', type: 'article', question: 'Title X', answer, difficulty: 'medium', lastReview: '新建', nextReview: '今天' });
    expect(events).toEqual([['card_created', { type: 'article' }]]);
    expect(saves.n).toBe(1);
  });

  it('archive, restore and delete find cards by id and save once each', () => {
    expect(archiveCard('c-nA')!.archived).toBe(true);
    const restored = restoreCard('c-nA')!;
    expect(Object.prototype.hasOwnProperty.call(restored, 'archived') && restored.archived).toBe(false);
    expect('archived' in restored).toBe(true);
    expect(deleteCard('c-nA')!.id).toBe('c-nA');
    expect(ids(DB.reviewCards)).not.toContain('c-nA');
    expect(saves.n).toBe(3);
    expect([archiveCard('x'), restoreCard('x'), deleteCard('c-nA')]).toEqual([null, null, null]);
    expect(saves.n).toBe(3);
  });

  it('deleteCards removes the named cards in one save and skips unknown ids', () => {
    const removed = deleteCards(['c-nB', 'nope', 'c-nA']);
    expect(ids(removed)).toEqual(['c-nA', 'c-nB']);
    expect(ids(DB.reviewCards)).toEqual(['c-nA1', 'c-nA2', 'c-ind-A1', 'c-ind-B', 'c-orphan', 'c-none', 'c-deep']);
    expect(saves.n).toBe(1);
    expect(deleteCards(['nope'])).toEqual([]);
    expect(saves.n).toBe(1);
  });
});

describe('reversible note delete', () => {
  it('removes the note with its cards and undo puts them back at the front, schedules intact', () => {
    const extra = card('c-nA-2', 'nA', undefined, { repetitions: 5, intervalDays: 20 });
    DB.reviewCards.push(extra);
    const deletion = deleteNoteReversible('nA')!;
    expect(deletion.note.id).toBe('nA');
    expect(ids(deletion.cards)).toEqual(['c-nA', 'c-nA-2']);
    expect(ids(DB.notes)).not.toContain('nA');
    expect(DB.reviewCards.some((c) => c.noteId === 'nA')).toBe(false);
    undoDeleteNote(deletion);
    expect(DB.notes[0].id).toBe('nA');
    expect(ids(DB.reviewCards.slice(0, 2))).toEqual(['c-nA', 'c-nA-2']);
    expect(DB.reviewCards[1]).toMatchObject({ repetitions: 5, intervalDays: 20 });
    expect(saves.n).toBe(2);
  });

  it('a missing note gives null and no save', () => {
    expect(deleteNoteReversible('none')).toBeNull();
    expect(saves.n).toBe(0);
  });
});

describe('groupCardsByNote', () => {
  it.each([
    ['zh', '未分组'],
    ['en', 'Ungrouped'],
  ])('groups in first-seen order (%s)', (locale, ungrouped) => {
    localStorage.setItem('veskora-locale', locale);
    const byId = (id: string) => DB.reviewCards.find((c) => c.id === id)!;
    const extraB = card('c-ind-B2', null, 'B');
    const groups = groupCardsByNote([byId('c-ind-B'), byId('c-nA'), byId('c-none'), byId('c-orphan'), extraB, card('c-nA-b', 'nA'), card('c-ghost', null, 'zzz')]);
    expect(groups.map((g) => [g.key, g.noteTitle, g.isIndependent, ids(g.cards)])).toEqual([
      ['indep:B', 'Beta', true, ['c-ind-B', 'c-ind-B2']],
      ['nA', 'T nA', false, ['c-nA', 'c-nA-b']],
      ['indep:none', ungrouped, true, ['c-none']],
      ['gone', 'T gone', false, ['c-orphan']],
      ['indep:zzz', ungrouped, true, ['c-ghost']],
    ]);
    expect(groups[0].project).toBe(projectMap.get('B'));
    expect(groups[1].note).toBe(DB.notes.find((n) => n.id === 'nA'));
    expect('note' in groups[3]).toBe(false);
    expect('project' in groups[4]).toBe(false);
  });
});
