import { beforeEach, describe, expect, it } from 'vitest';
import { applyLocale } from '../lib/i18n';
import type { Collection, Project, ReviewCard } from '../lib/store/types';
import { queryMatcher, resultTarget, searchCollection } from './search';

const projects: Collection['projects'] = [
  { id: 'p1', name: 'Physics', color: '#000000', noteCount: 7, children: [{ id: 'p1a', name: 'Quantum', color: '#000000', noteCount: 0, children: [{ id: 'deep', name: 'Quantum deep', color: '#000000', noteCount: 0 }] }] },
  { id: 'p2', name: 'History', color: '#000000', noteCount: 2, children: [] },
];
const map = new Map<string, Project>();
for (const r of projects) {
  map.set(r.id, r);
  for (const c of r.children) map.set(c.id, c);
}

function card(id: string, extra: Partial<ReviewCard>): ReviewCard {
  return { id, noteId: null, projectId: null, noteTitle: '', type: 'question', question: 'q', answer: 'a', difficulty: 'medium', lastReview: '', nextReview: '', repetitions: 0, easeFactor: 2.5, intervalDays: 0, nextReviewDate: '2026-01-01T00:00:00.000Z', ...extra };
}

const db = {
  projects,
  notes: [
    { id: 'n1', title: 'Wave functions', excerpt: 'Schrödinger', source: 'manual', projectId: 'p1a', tags: [], status: 'archived', createdAt: '', favorite: false, content: '' },
    { id: 'n2', title: 'Rome', excerpt: 'The QUANTUM of empire', source: 'web', projectId: 'missing', tags: [], status: 'archived', createdAt: '', favorite: false, content: '' },
  ],
  reviewCards: [
    card('c1', { noteId: 'n1', noteTitle: 'Wave functions', question: 'What is ψ?', answer: 'amplitude' }),
    card('c2', { projectId: 'p2', question: 'When did it fall?', answer: '476', type: 'article', archived: true }),
    card('c3', { noteId: 'gone', projectId: 'p1', question: 'Orphan', answer: 'x' }),
    card('c4', { noteId: 'gone', question: 'Lonely', answer: 'y' }),
  ],
};

const run = (q: string) =>
  searchCollection(q, db, map)
    .flatMap((g) => Array.from({ length: g.count }, (_, i) => g.at(i)))
    .map((r) => [r.group, r.id, r.description, resultTarget(r)]);

describe('search palette matching', () => {
  beforeEach(() => applyLocale('en'));

  it.each([
    { q: '   ', out: [] },
    {
      q: 'quantum',
      out: [
        ['notes', 'n2', '', '/knowledge?note=n2'],
        ['projects', 'p1a', 'Subproject · Physics', '/knowledge'],
        // the note card's project is its note's child project
        ['cards', 'c1', 'Q&A card · Quantum', '/knowledge?note=n1'],
      ],
    },
    // a card found through its project name alone, standalone and archived
    { q: 'HISTORY', out: [['projects', 'p2', '2 notes', '/knowledge'], ['cards', 'c2', 'Reading card · Standalone card · History · Archived', '/cards']] },
    // a note card whose note is gone falls back to its own project
    { q: 'orphan', out: [['cards', 'c3', 'Q&A card · Physics', '/knowledge?note=gone']] },
    { q: ' wave ', out: [['notes', 'n1', 'Quantum', '/knowledge?note=n1'], ['cards', 'c1', 'Q&A card · Quantum', '/knowledge?note=n1']] },
    { q: 'zzz', out: [] },
    // a card's question, answer, note title and descriptor are joined by single blanks
    { q: 'ψ? AMPLITUDE wave', out: [['cards', 'c1', 'Q&A card · Quantum', '/knowledge?note=n1']] },
    { q: 'functions q&a', out: [['cards', 'c1', 'Q&A card · Quantum', '/knowledge?note=n1']] },
    { q: '? 476', out: [['cards', 'c2', 'Reading card · Standalone card · History · Archived', '/cards']] },
    { q: 'x orphan', out: [] },
    // descriptors: by their labels alone, through the separator, and by label and project together
    {
      q: 'Q&A CARD',
      out: [
        ['cards', 'c1', 'Q&A card · Quantum', '/knowledge?note=n1'],
        ['cards', 'c3', 'Q&A card · Physics', '/knowledge?note=gone'],
        ['cards', 'c4', 'Q&A card', '/knowledge?note=gone'],
      ],
    },
    {
      q: '·',
      out: [
        ['cards', 'c1', 'Q&A card · Quantum', '/knowledge?note=n1'],
        ['cards', 'c2', 'Reading card · Standalone card · History · Archived', '/cards'],
        ['cards', 'c3', 'Q&A card · Physics', '/knowledge?note=gone'],
      ],
    },
    { q: 'card · physics', out: [['cards', 'c3', 'Q&A card · Physics', '/knowledge?note=gone']] },
    // an empty note title leaves two blanks between answer and descriptor
    { q: '476  reading', out: [['cards', 'c2', 'Reading card · Standalone card · History · Archived', '/cards']] },
    { q: '476 reading', out: [] },
    // ...and only by them: no match across a boundary without its blank
    { q: 'ψ?amplitude', out: [] },
  ])('"$q"', ({ q, out }) => {
    expect(run(q)).toEqual(out);
  });

  it('does not search below the direct children', () => {
    expect(run('deep')).toEqual([]);
  });

  it('describes in the current language', () => {
    applyLocale('zh');
    expect(run('quantum')[1][2]).toBe('子项目 · Physics');
  });
});

describe('query matching', () => {
  it('is off for a blank query', () => {
    expect(queryMatcher('  \t ')).toBeNull();
  });

  // Unicode simple case folding: like lower-casing for everyday text, but one
  // letter never turns into two, so a few letters compare differently. The
  // query is literal text whether or not it has letters with case.
  it.each([
    ['  Wave ', 'a WAVE function', true, 'trimmed, case-insensitive'],
    ['ß', 'STRAẞE', true, 'capital sharp s folds to ß'],
    ['strasse', 'Straße', false, 'ß is not expanded to ss'],
    ['k', 'Temperature in \u212A', true, 'the Kelvin sign folds to k'],
    ['\u212A', 'kelvin', true, 'and k to the Kelvin sign'],
    ['risk', 'RIS\u212A', true, 'within ASCII text too'],
    ['ask', 'A\u017fK', true, 'the long s folds to s'],
    ['[s]', '[\u017f]', true, 'also among punctuation'],
    ['é', 'CAFÉ', true, 'accented letters fold'],
    ['i', 'İstanbul', false, 'Turkish dotted capital İ has no one-letter fold to i'],
    ['İ', 'İSTANBUL', true, 'but matches itself'],
    ['ı', 'ISTANBUL', false, 'dotless ı is its own letter'],
    ['σ', 'ΟΔΟΣ', true, 'Σ, σ and the final ς fold together'],
    ['ς', 'σοφία', true, 'final sigma matches a medial one'],
    ['学习', '间隔学习法', true, 'CJK compares literally'],
    ['ａｂ', 'ＡＢＣ', true, 'full-width Latin has case too'],
    ['😀', 'smile 😀', true, 'astral characters are one character'],
    ['a.b', 'axb', false, 'a dot is a dot'],
    ['a.b', 'A.B', true, 'a dot is a dot'],
    ['.*', 'anything', false, 'no wildcards'],
    ['a|b', 'a', false, 'no alternation'],
    ['(', 'f(x)', true, 'unbalanced brackets are plain text'],
    ['[', 'a[0]', true, 'unbalanced brackets are plain text'],
    ['{2}', 'x{2}', true, 'no quantifiers'],
    ['\\', 'C:\\dir', true, 'a backslash is a backslash'],
    ['\\d', '42', false, 'no character classes'],
    ['f(x', 'F(X)', true, 'brackets among letters are plain text'],
    ['a[0', 'A[0]', true, 'brackets among letters are plain text'],
    ['x{2}', 'xx', false, 'no quantifiers among letters'],
    ['c:\\', 'C:\\dir', true, 'a backslash among letters is a backslash'],
    ['^a$', 'b^a$c', true, 'no anchors'],
  ])('%j in %j: %s (%s)', (query, text, expected) => {
    expect(queryMatcher(query)!(text)).toBe(expected);
  });

  it('knows every letter outside ASCII that folds to an ASCII one', () => {
    // ASCII queries are matched without Unicode folding but for these two.
    const foldsToAscii: string[] = [];
    for (let cp = 0x80; cp <= 0x10ffff; cp++) {
      if (cp >= 0xd800 && cp <= 0xdfff) continue;
      if (/^[a-z]$/iu.test(String.fromCodePoint(cp))) foldsToAscii.push(String.fromCodePoint(cp));
    }
    expect(foldsToAscii).toEqual(['\u017f', '\u212a']);
  });
});
