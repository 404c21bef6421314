import { beforeEach, describe, expect, it } from 'vitest';
import type { Note, ReviewCard, RootProject } from '../../lib/store/types';
import { ALL_LAYERS, buildFlowData, type FlowData, type LayerVisibility } from './flow-data';

const projects: RootProject[] = [
  { id: 'P', name: 'Physics', color: '#123456', noteCount: 0, children: [{ id: 'P1', name: 'Optics', color: '#654321', noteCount: 0, children: [{ id: 'P1x', name: 'deep', color: '#000000', noteCount: 0 }] }] },
  { id: 'Q', name: 'Quotes', color: '#abcdef', noteCount: 0, children: [] },
];

const note = (id: string, projectId: string): Note => ({ id, title: 'Note ' + id, excerpt: '', source: 'manual', projectId, tags: [], status: 'archived', createdAt: '2026-01-01', favorite: false, content: '' });

function card(id: string, noteId: string | null, extra: Partial<ReviewCard> = {}): ReviewCard {
  return { id, noteId, noteTitle: '', type: 'question', question: 'Q ' + id, answer: 'A ' + id, difficulty: 'medium', lastReview: '', nextReview: '', repetitions: 0, easeFactor: 2.5, intervalDays: 0, nextReviewDate: '2026-01-01T00:00:00.000Z', ...extra };
}
const standalone = (id: string, projectId: string, extra: Partial<ReviewCard> = {}) => card(id, null, { projectId, ...extra });

const notes = [note('n1', 'P'), note('n2', 'P1'), note('n3', 'P'), note('nq', 'Q'), note('ndeep', 'P1x'), note('nlost', 'gone')];
const source = { notes, projects };

const layers = (hidden: string[] = []): LayerVisibility => ({ project: !hidden.includes('project'), note: !hidden.includes('note'), card: !hidden.includes('card') });
const at = (flow: FlowData) => Object.fromEntries(flow.nodes.map((n) => [n.id, [n.position.x, n.position.y]]));
const edgeList = (flow: FlowData) => flow.edges.map((e) => [e.id, e.source, e.target, e.sourceHandle, e.targetHandle, e.style.stroke, e.style.strokeWidth]);

beforeEach(() => localStorage.setItem('veskora-locale', 'en'));

// n1: two cards, n2 (filed under the child P1): one, n3: three.
const threeNotes = [card('a1', 'n1'), card('b1', 'n2'), card('a2', 'n1'), card('c1', 'n3'), card('c2', 'n3'), card('c3', 'n3')];

describe('buildFlowData layout', () => {
  it('splits three notes one left, two right, cards stacked beside each note and the project centred', () => {
    const flow = buildFlowData(threeNotes, ALL_LAYERS, source);
    expect(at(flow)).toEqual({
      // left: n1 with a block of 2 cards = 186 high
      'c-a1': [-760, 0],
      'c-a2': [-760, 98],
      'n-n1': [-424, 93 - 26],
      // right: n2 (88 high), then n3 (284 high) 28 below it
      'c-b1': [732, 0],
      'n-n2': [412, 44 - 26],
      'c-c1': [732, 116],
      'c-c2': [732, 214],
      'c-c3': [732, 312],
      'n-n3': [412, 116 + 142 - 26],
      // bucket height 400, the taller side
      'p-P': [0, (400 - 56) / 2],
    });
    expect(edgeList(flow)).toEqual([
      ['e-n1-a1', 'n-n1', 'c-a1', 'l-out', 'r-in', '#12345666', 1],
      ['e-n1-a2', 'n-n1', 'c-a2', 'l-out', 'r-in', '#12345666', 1],
      ['e-n2-b1', 'n-n2', 'c-b1', 'r-out', 'l-in', '#12345666', 1],
      ['e-n3-c1', 'n-n3', 'c-c1', 'r-out', 'l-in', '#12345666', 1],
      ['e-n3-c2', 'n-n3', 'c-c2', 'r-out', 'l-in', '#12345666', 1],
      ['e-n3-c3', 'n-n3', 'c-c3', 'r-out', 'l-in', '#12345666', 1],
      ['e-P-n1', 'p-P', 'n-n1', 'l-out', 'r-in', '#123456', 1.5],
      ['e-P-n2', 'p-P', 'n-n2', 'r-out', 'l-in', '#123456', 1.5],
      ['e-P-n3', 'p-P', 'n-n3', 'r-out', 'l-in', '#123456', 1.5],
    ]);
    expect(flow.nodes.find((n) => n.id === 'p-P')!.data).toEqual({ kind: 'project', color: '#123456', name: 'Physics', noteCount: 3, cardCount: 6, standaloneCount: 0 });
    expect(flow.nodes.find((n) => n.id === 'n-n2')!.data).toEqual({ kind: 'note', side: 'right', color: '#123456', title: 'Note n2', noteId: 'n2', cardCount: 1 });
  });

  it('with the note layer hidden hangs the cards from the project, in the same places', () => {
    const flow = buildFlowData(threeNotes, layers(['note']), source);
    const shown = buildFlowData(threeNotes, ALL_LAYERS, source);
    expect(flow.nodes.some((n) => n.type === 'note')).toBe(false);
    for (const n of flow.nodes) expect([n.id, n.position]).toEqual([n.id, shown.nodes.find((m) => m.id === n.id)!.position]);
    expect(edgeList(flow)).toEqual([
      ['e-P-a1', 'p-P', 'c-a1', 'l-out', 'r-in', '#123456', 1.5],
      ['e-P-a2', 'p-P', 'c-a2', 'l-out', 'r-in', '#123456', 1.5],
      ['e-P-b1', 'p-P', 'c-b1', 'r-out', 'l-in', '#123456', 1.5],
      ['e-P-c1', 'p-P', 'c-c1', 'r-out', 'l-in', '#123456', 1.5],
      ['e-P-c2', 'p-P', 'c-c2', 'r-out', 'l-in', '#123456', 1.5],
      ['e-P-c3', 'p-P', 'c-c3', 'r-out', 'l-in', '#123456', 1.5],
    ]);
  });

  it('without the project layer draws notes and cards but no project edges', () => {
    const flow = buildFlowData(threeNotes, layers(['project']), source);
    expect(flow.nodes.some((n) => n.type === 'project')).toBe(false);
    expect(flow.edges.map((e) => e.id)).toEqual(['e-n1-a1', 'e-n1-a2', 'e-n2-b1', 'e-n3-c1', 'e-n3-c2', 'e-n3-c3']);
  });

  it('with the card layer hidden gives every note a 52-high block and no cards', () => {
    const flow = buildFlowData(threeNotes, layers(['card']), source);
    // left n1 alone: 52; right n2, n3: 52 + 28 + 52 = 132
    expect(at(flow)).toEqual({ 'n-n1': [-424, 0], 'n-n2': [412, 0], 'n-n3': [412, 80], 'p-P': [0, (132 - 56) / 2] });
    expect(flow.edges.map((e) => e.id)).toEqual(['e-P-n1', 'e-P-n2', 'e-P-n3']);
    // the project still counts the notes' cards
    expect(flow.nodes.find((n) => n.id === 'p-P')!.data).toMatchObject({ noteCount: 3, cardCount: 6, standaloneCount: 0 });
  });

  it.each([
    ['in the note column while notes are shown', [], -424, 412],
    ['in the card column while notes are hidden', ['note'], -760, 732],
  ])('puts standalone cards in both halves below the notes, %s', (_name, hidden, leftX, rightX) => {
    // one note (goes right), three standalone cards: one left, two right
    const cards = [standalone('s1', 'P'), card('k1', 'n1', { difficulty: 'hard', type: 'article' }), standalone('s2', 'P1', { difficulty: 'toString' }), standalone('s3', 'P')];
    const flow = buildFlowData(cards, layers(hidden), source);
    const pos = at(flow);
    expect(pos['c-s1']).toEqual([leftX, 0]);
    expect(pos['c-k1']).toEqual([732, 0]);
    // below the right note's block of one card, 28 apart
    expect(pos['c-s2']).toEqual([rightX, 116]);
    expect(pos['c-s3']).toEqual([rightX, 214]);
    // right side 88 + 28 + 186 = 302
    expect(pos['p-P']).toEqual([0, (302 - 56) / 2]);
    expect(flow.edges.filter((e) => e.id.startsWith('e-indep-')).map((e) => [e.id, e.source, e.sourceHandle, e.style.strokeWidth])).toEqual([
      ['e-indep-s1', 'p-P', 'l-out', 1.5],
      ['e-indep-s2', 'p-P', 'r-out', 1.5],
      ['e-indep-s3', 'p-P', 'r-out', 1.5],
    ]);
    expect(flow.nodes.find((n) => n.id === 'p-P')!.data).toMatchObject({ noteCount: 1, cardCount: 4, standaloneCount: 3 });
    expect(flow.nodes.find((n) => n.id === 'c-s1')!.data).toMatchObject({ standalone: true, typeLabel: 'Q&A card', color: '#f59e0b' });
    expect(flow.nodes.find((n) => n.id === 'c-k1')!.data).toMatchObject({ standalone: false, noteId: 'n1', typeLabel: 'Reading card', color: '#ef4444' });
    // an unknown difficulty is grey, whatever its name
    expect(flow.nodes.find((n) => n.id === 'c-s2')!.data).toMatchObject({ color: '#a3a3a3' });
  });

  it('stacks buckets in first-appearance order, each 64 below the one before, at least 56 high', () => {
    // Q first: one standalone card, 88 high; then P with one note of one card, 88 high.
    const flow = buildFlowData([standalone('q1', 'Q'), card('p1', 'n1')], ALL_LAYERS, source);
    expect(at(flow)).toEqual({ 'c-q1': [412, 0], 'p-Q': [0, 16], 'c-p1': [732, 152], 'n-n1': [412, 152 + 44 - 26], 'p-P': [0, 152 + 16] });
    // without cards a lone note is 52 high: the bucket keeps the project's 56
    const bare = buildFlowData([card('q2', 'nq'), card('p1', 'n1')], layers(['card']), source);
    expect(at(bare)).toEqual({ 'n-nq': [412, 0], 'p-Q': [0, 0], 'n-n1': [412, 120], 'p-P': [0, 120] });
  });

  it('leaves out cards whose note or project cannot be placed, and standalone cards with the card layer hidden', () => {
    const cards = [card('x1', 'ndeep'), card('x2', 'nlost'), card('x3', 'missing-note'), standalone('x4', 'P1x'), standalone('x5', 'nowhere'), card('x6', null)];
    expect(buildFlowData(cards, ALL_LAYERS, source)).toEqual({ nodes: [], edges: [] });
    const onlyStandalone = buildFlowData([standalone('s', 'Q')], layers(['card']), source);
    expect(onlyStandalone.nodes.map((n) => [n.id, n.data.kind === 'project' && n.data.standaloneCount])).toEqual([['p-Q', 0]]);
  });

  it('draws nothing when every layer is hidden', () => {
    expect(buildFlowData(threeNotes, layers(['project', 'note', 'card']), source)).toEqual({ nodes: [], edges: [] });
  });
});
