import { describe, expect, it } from 'vitest';

import { isUsableDue } from './repair';

describe('a card due time', () => {
  it.each([
    ['no due time', undefined, true],
    ['as toISOString writes it', '2026-09-01T10:00:00.000Z', true],
    ['the last day of a month', '2026-01-31T23:59:59.999Z', true],
    ['another form a Date reads', '2026-09-01', true],
    ['a year of six digits inside the range', '+200000-01-01T00:00:00.000Z', true],
    ['past the last instant a Date holds', '+275760-09-13T00:00:00.001Z', false],
    ['a thirteenth month', '2026-13-01T00:00:00.000Z', false],
    ['an hour past the day', '2026-01-01T24:30:00.000Z', false],
    ['words', 'soon', false],
    ['empty', '', false],
    ['a number', 1767225600000, false],
    ['null', null, false],
  ])('%s', (_what, value, usable) => {
    expect(isUsableDue(value)).toBe(usable);
  });
});
