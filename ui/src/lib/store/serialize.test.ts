import { describe, expect, it } from 'vitest';
import { createCollectionSerializer } from './serialize';
import type { LazyText } from './storage';

/** The text as a write makes it, checked against the length announced before. */
function written(t: LazyText): string {
  const text = String(t);
  expect(t.length).toBe(text.length);
  return text;
}

// Records as screens hold them: changed in place between saves.
function collection() {
  return {
    version: 1,
    user: { name: 'Me', email: '', avatar: 'Me' },
    projects: [{ id: 'p1', name: 'Home', color: '#fff', noteCount: 1, children: [{ id: 'c1', name: 'Sub', color: '#000', noteCount: 0 }] }],
    notes: [
      { id: 'n1', title: 'One', tags: ['a', 'b'], favorite: false, content: '# One\n"quoted" \\ \u2028' },
      { id: 'n2', title: '二', tags: [], favorite: true, content: '' },
    ],
    inboxItems: [] as unknown[],
    reviewCards: [
      { id: 'r1', question: 'Q1', answer: 'A1', repetitions: 0, easeFactor: 2.5, intervalDays: 0, nextReviewDate: 1 },
      { id: 'r2', question: 'Q2', answer: 'A2', repetitions: 3, easeFactor: 2.36, intervalDays: 6, nextReviewDate: 2 },
    ] as Record<string, unknown>[],
  };
}
type Coll = ReturnType<typeof collection>;

describe('collection serialiser', () => {
  // Each change is made after a first save, then the second save must equal JSON.stringify.
  it.each<[string, (c: Coll) => void]>([
    ['a rated card', (c) => Object.assign(c.reviewCards[0]!, { repetitions: 1, intervalDays: 1, nextReviewDate: 99 })],
    ['a string edited to the same text built anew', (c) => (c.notes[0]!.title = ['O', 'ne'].join(''))],
    ['a tag pushed into a kept array', (c) => c.notes[0]!.tags.push('c')],
    ['a tag replaced in place', (c) => (c.notes[0]!.tags[1] = 'z')],
    ['a nested child project renamed', (c) => (c.projects[0]!.children[0]!.name = 'Renamed')],
    ['a field deleted', (c) => delete (c.reviewCards[1] as Record<string, unknown>).answer],
    ['a field added', (c) => (c.reviewCards[1]!.archived = true)],
    ['a field deleted and added back (order changes)', (c) => {
      const card = c.reviewCards[0]!;
      const q = card.question;
      delete card.question;
      card.question = q;
    }],
    ['a record replaced by a copy', (c) => (c.notes[1] = { ...c.notes[1]!, title: 'Two' })],
    ['records reordered and removed', (c) => c.reviewCards.reverse().pop()],
    ['a list replaced', (c) => (c.inboxItems = [{ id: 'i1', title: 'x' }])],
    ['values JSON writes specially', (c) => Object.assign(c.reviewCards[0]!, { easeFactor: NaN, intervalDays: -0, note: undefined, f: () => 1 })],
    ['a Date and an object with toJSON', (c) => Object.assign(c.reviewCards[1]!, { when: new Date(5), custom: { toJSON: () => 'custom' } })],
    ['the Date changed in place', (c) => {
      const d = new Date(5);
      c.reviewCards[1]!.when = d;
      d.setTime(6);
    }],
    ['elements that are no records', (c) => c.inboxItems.push('text', 3, null, undefined, () => 0, [1, [2]])],
    ['a null-prototype record', (c) => c.inboxItems.push(Object.assign(Object.create(null), { id: 'np' }))],
    ['a hole in a list', (c) => (c.inboxItems.length = 2)],
    ['a snapshot-level field changed', (c) => (c.version = 2)],
  ])('%s', (_name, change) => {
    const serialize = createCollectionSerializer();
    const c = collection();
    expect(written(serialize(c))).toBe(JSON.stringify(c));
    change(c);
    expect(written(serialize(c))).toBe(JSON.stringify(c));
    // and once more, now from the kept texts
    expect(written(serialize(c))).toBe(JSON.stringify(c));
  });

  it('fails like JSON.stringify on a cycle or a BigInt, and recovers once it is gone', () => {
    const serialize = createCollectionSerializer();
    const c = collection();
    written(serialize(c));
    const card = c.reviewCards[0]!;
    card.self = card;
    expect(() => serialize(c)).toThrow(TypeError);
    delete card.self;
    card.big = 1n;
    expect(() => serialize(c)).toThrow(TypeError);
    delete card.big;
    card.answer = 'after';
    expect(written(serialize(c))).toBe(JSON.stringify(c));
  });

  it('agrees with JSON.stringify through a long run of random in-place changes', () => {
    let s = 12345;
    const next = () => (s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32;
    const pick = <T,>(xs: T[]) => xs[Math.floor(next() * xs.length)]!;
    const serialize = createCollectionSerializer();
    const c = collection();
    const values = [0, 1, -1, 2.5, 'x', 'y', '', '引号"', true, false, null, undefined, ['t'], { k: 'v' }];
    // objects are fresh each time, so that no change builds a cycle
    const value = () => {
      const v = pick(values);
      return typeof v === 'object' && v !== null ? structuredClone(v) : v;
    };
    for (let step = 0; step < 3000; step++) {
      const list = pick([c.notes, c.reviewCards, c.projects, c.inboxItems]) as Record<string, unknown>[];
      const r = next();
      if (r < 0.1 || list.length === 0) list.push({ id: 'n' + step, tags: [] });
      else if (r < 0.15) list.splice(Math.floor(next() * list.length), 1);
      else {
        const rec = pick(list);
        const keys = Object.keys(rec);
        const r2 = next();
        if (r2 < 0.6) rec[pick(['id', 'title', 'tags', 'extra', ...keys])] = value();
        else if (r2 < 0.75 && keys.length) delete rec[pick(keys)];
        else {
          const arr = Object.values(rec).find(Array.isArray) as unknown[] | undefined;
          if (arr) arr.push(value());
          else rec.tags = [];
        }
      }
      if (step % 3 === 0) expect(written(serialize(c))).toBe(JSON.stringify(c));
    }
  });
});
