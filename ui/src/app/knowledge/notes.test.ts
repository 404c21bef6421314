import { beforeEach, describe, expect, it } from 'vitest';
import { applyLocale } from '../../lib/i18n';
import type { Note, RootProject } from '../../lib/store/types';
import { listNotes, relativeDate, splitTags } from './notes';

const NOW = Date.parse('2026-03-20T12:00:00Z');

describe('relativeDate', () => {
  beforeEach(() => applyLocale('zh'));
  it.each([
    ['2026-03-20T08:00:00.000Z', 'zh', '今天'],
    ['2026-03-19T11:00:00.000Z', 'zh', '昨天'],
    ['2026-03-19 11:00', 'zh', '昨天'],
    ['2026-03-15', 'zh', '5天前'],
    ['2026-03-11 09:30', 'zh', '03-11 09:30'],
    ['2026-03-11T09:30:12.345Z', 'zh', '03-11 09:30'],
    ['2026-03-11', 'en', 'Mar 11'],
    ['2026-03-11T09:30:00.000Z', 'en', 'Mar 11'],
    ['2026-03-21T09:00:00.000Z', 'zh', '今天'],
    ['someday', 'en', 'someday'],
    ['2025-??', 'zh', '??'],
  ] as const)('%s in %s is %s', (createdAt, locale, expected) => {
    applyLocale(locale);
    expect(relativeDate(createdAt, locale, NOW)).toBe(expected);
  });
});

describe('splitTags', () => {
  it.each([
    ['react，hooks, state', ['react', 'hooks', 'state']],
    [' a ,, ，b ', ['a', 'b']],
    ['', []],
  ])('%j', (text, tags) => expect(splitTags(text)).toEqual(tags));
});

describe('listNotes', () => {
  const projects: RootProject[] = [
    { id: 'r', name: 'Root', color: '#000000', noteCount: 0, children: [{ id: 'c', name: 'Child', color: '#000000', noteCount: 0, children: [{ id: 'g', name: 'Deep', color: '#000000', noteCount: 0 }] }] },
    { id: 'o', name: 'Other', color: '#000000', noteCount: 0, children: [] },
  ];
  const note = (id: string, projectId: string, createdAt: string, favorite = false): Note => ({
    id, title: id, excerpt: '', source: 'manual', projectId, tags: [], status: 'archived', createdAt, favorite, content: '',
  });
  const notes = [
    note('old', 'r', '2026-01-01'),
    note('bad', 'r', 'n/a'),
    note('child', 'c', '2026-03-01 10:00', true),
    note('grand', 'g', '2026-03-05'),
    note('other', 'o', '2026-03-10T00:00:00.000Z', true),
    note('tie', 'r', '2026-01-01'),
  ];
  const ids = (list: Note[]) => list.map((n) => n.id);

  it.each([
    [null, ['other', 'grand', 'child', 'old', 'tie', 'bad'], ['other', 'child']],
    ['r', ['child', 'old', 'tie', 'bad'], ['child']],
    ['c', ['child'], ['child']],
    ['g', ['grand'], []],
    ['gone', [], []],
  ])('selection %s', (selected, all, favorites) => {
    const lists = listNotes(notes, projects, selected);
    expect(ids(lists.all)).toEqual(all);
    expect(ids(lists.favorites)).toEqual(favorites);
  });
});
