import { describe, expect, it } from 'vitest';
import { createBuiltinCollection } from './builtin';
import { isValidStore } from './db';

const C = createBuiltinCollection();

describe('built-in collection', () => {
  it('has the project tree of the demonstration set', () => {
    expect(C.projects.map((p) => [p.id, p.name, p.color, p.noteCount, p.children.map((c) => [c.id, c.name, c.color, c.noteCount])])).toEqual([
      ['p1', '前端工程化', '#6366f1', 12, [['p1-1', '构建工具', '#8b5cf6', 5], ['p1-2', 'Monorepo', '#8b5cf6', 3], ['p1-3', 'CI/CD', '#8b5cf6', 4]]],
      ['p2', '产品设计', '#f59e0b', 8, [['p2-1', '交互设计', '#f97316', 5], ['p2-2', '设计系统', '#f97316', 3]]],
      ['p3', '阅读笔记', '#22c55e', 15, []],
      ['p4', '技术随笔', '#06b6d4', 6, []],
    ]);
  });

  it('files the notes as listed, with HTML bodies, 2–3 tags and dates in range', () => {
    expect(C.notes.map((n) => [n.id, n.projectId, n.source, n.status, n.favorite])).toEqual([
      ['n1', 'p1-1', 'web', 'archived', true], ['n2', 'p1-2', 'web', 'archived', false],
      ['n3', 'p1-3', 'markdown', 'archived', true], ['n4', 'p2-1', 'manual', 'archived', true],
      ['n5', 'p2-2', 'web', 'archived', false], ['n6', 'p3', 'manual', 'reviewing', true],
      ['n7', 'p1-1', 'ai', 'archived', false], ['n8', 'p2-1', 'web', 'reviewing', false],
      ['n9', 'p4', 'web', 'archived', false], ['n10', 'p3', 'manual', 'reviewing', true],
      ['n11', 'p4', 'web', 'archived', false], ['n12', 'p4', 'ai', 'archived', false],
      ['n13', 'p3', 'manual', 'reviewing', false],
    ]);
    for (const n of C.notes) {
      expect(n.content.trim().startsWith('<'), n.id).toBe(true);
      expect(n.tags.length >= 2 && n.tags.length <= 3, n.id).toBe(true);
      expect(n.createdAt >= '2026-07-28' && n.createdAt <= '2026-08-25', n.id).toBe(true);
    }
  });

  it('has the five inbox items with page addresses only on web items', () => {
    expect(C.inboxItems.map((i) => [i.id, i.source, i.status, !!i.url])).toEqual([
      ['i1', 'web', 'pending', true], ['i2', 'manual', 'pending', false], ['i3', 'web', 'processing', true],
      ['i4', 'markdown', 'archived', false], ['i5', 'ai', 'pending', false],
    ]);
    expect([C.inboxItems[0].createdAt, C.inboxItems[4].createdAt]).toEqual(['2026-08-26 16:00', '2026-08-27 10:30']);
  });

  it('has the thirteen cards of the schedule table', () => {
    const titles = new Map(C.notes.map((n) => [n.id, n.title]));
    expect(C.reviewCards.map((c) => [c.id, c.noteId ?? 'project ' + c.projectId, c.type, c.difficulty, c.repetitions, c.easeFactor, c.intervalDays, c.nextReviewDate, !!c.archived])).toEqual([
      ['rc1', 'n6', 'question', 'medium', 2, 2.5, 3, '2026-08-28T09:00:00.000Z', false],
      ['rc2', 'n4', 'question', 'easy', 3, 2.6, 6, '2026-08-28T10:00:00.000Z', false],
      ['rc3', 'n8', 'article', 'hard', 1, 2.3, 1, '2026-08-28T11:00:00.000Z', false],
      ['rc4', 'n1', 'question', 'medium', 4, 2.5, 12, '2026-08-28T12:00:00.000Z', false],
      ['rc5', 'n10', 'question', 'medium', 2, 2.5, 3, '2026-08-28T13:00:00.000Z', false],
      ['rc6', 'n1', 'question', 'hard', 1, 2.36, 1, '2026-08-28T14:00:00.000Z', false],
      ['rc7', 'n6', 'question', 'easy', 2, 2.5, 3, '2026-09-01T09:00:00.000Z', true],
      ['rc8', 'n4', 'question', 'medium', 3, 2.5, 6, '2026-08-29T09:00:00.000Z', false],
      ['rc9', 'n8', 'article', 'medium', 2, 2.5, 3, '2026-08-28T15:00:00.000Z', false],
      ['rc10', 'n10', 'question', 'easy', 5, 2.5, 20, '2026-08-28T16:00:00.000Z', false],
      ['rc11', 'project p4', 'question', 'medium', 1, 2.5, 1, '2026-08-28T17:00:00.000Z', false],
      ['rc12', 'project p4', 'question', 'hard', 1, 2.3, 1, '2026-08-28T18:00:00.000Z', false],
      ['rc13', 'project p3', 'question', 'easy', 0, 2.5, 0, '2026-08-28T19:00:00.000Z', false],
    ]);
    for (const c of C.reviewCards) {
      if (c.noteId) {
        expect(c.noteTitle).toBe(titles.get(c.noteId));
        expect('projectId' in c, c.id).toBe(false);
      } else expect(c.noteTitle).toBe('');
    }
  });

  it('is a fresh, valid snapshot on every call', () => {
    const again = createBuiltinCollection();
    expect(again.notes[0]).not.toBe(C.notes[0]);
    expect(isValidStore({ version: 1, ...again })).toBe(true);
    expect(C.user.avatar).toBe(C.user.name[0]);
  });
});
