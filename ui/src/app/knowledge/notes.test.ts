import { beforeEach, describe, expect, it } from 'vitest';
import { applyLocale } from '../../lib/i18n';
import { relativeDate, splitTags } from './notes';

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
