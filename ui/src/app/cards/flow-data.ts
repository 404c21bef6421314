import { tr } from '../../lib/i18n/locale';
import type { Collection, Note, Project, ReviewCard } from '../../lib/store/types';

export type GraphLayer = 'project' | 'note' | 'card';
export type LayerVisibility = Readonly<Record<GraphLayer, boolean>>;
export const ALL_LAYERS: LayerVisibility = { project: true, note: true, card: true };

export type Side = 'left' | 'right';

const DIFFICULTY_COLORS: Readonly<Record<string, string>> = { easy: '#22c55e', medium: '#f59e0b', hard: '#ef4444' };
export const difficultyColor = (difficulty: string): string => (Object.hasOwn(DIFFICULTY_COLORS, difficulty) ? DIFFICULTY_COLORS[difficulty] : '#a3a3a3');

export interface ProjectNodeData extends Record<string, unknown> {
  kind: 'project';
  color: string;
  name: string;
  noteCount: number;
  cardCount: number;
  standaloneCount: number;
}

export interface NoteNodeData extends Record<string, unknown> {
  kind: 'note';
  side: Side;
  color: string;
  title: string;
  noteId: string;
  cardCount: number;
}

export interface CardNodeData extends Record<string, unknown> {
  kind: 'card';
  side: Side;
  color: string;
  label: string;
  question: string;
  answer: string;
  typeLabel: string;
  /** Set for cards made from a note. */
  noteId?: string;
  standalone: boolean;
}

export type GraphNodeData = ProjectNodeData | NoteNodeData | CardNodeData;

export interface FlowNode {
  id: string;
  type: GraphNodeData['kind'];
  position: { x: number; y: number };
  data: GraphNodeData;
}

export interface FlowEdge {
  id: string;
  source: string;
  target: string;
  sourceHandle: string;
  targetHandle: string;
  type: 'default';
  style: { stroke: string; strokeWidth: number };
}

export interface FlowData {
  nodes: FlowNode[];
  edges: FlowEdge[];
}

// Canvas units; y grows downwards. The two halves mirror each other about
// the project column at x = 0.
export const CARD_X: Readonly<Record<Side, number>> = { left: -760, right: 732 };
export const NOTE_X: Readonly<Record<Side, number>> = { left: -424, right: 412 };
export const CARD_HEIGHT = 88;
export const CARD_GAP = 10;
export const NOTE_HEIGHT = 52;
export const PROJECT_HEIGHT = 56;
/** Box widths; graph.css draws the boxes at these sizes. */
export const BOX_WIDTH = { project: 188, note: 200, card: 216 } as const;
export const BOX_HEIGHT = { project: PROJECT_HEIGHT, note: NOTE_HEIGHT, card: CARD_HEIGHT } as const;
const BLOCK_GAP = 28;
const BUCKET_GAP = 64;

/** Handle ids: an edge leaves a node on the side away from the project and enters the next node on the side facing it. */
export const handleOut = (side: Side) => (side === 'left' ? 'l-out' : 'r-out');
export const handleIn = (side: Side) => (side === 'left' ? 'r-in' : 'l-in');

interface NoteEntry {
  note: Note;
  cards: ReviewCard[];
}

interface Bucket {
  root: Project;
  notes: Map<string, NoteEntry>;
  standalone: ReviewCard[];
}

const stackHeight = (n: number) => CARD_HEIGHT * n + CARD_GAP * (n - 1);

function halves<T>(list: T[]): Record<Side, T[]> {
  const cut = Math.floor(list.length / 2);
  return { left: list.slice(0, cut), right: list.slice(cut) };
}

/** Cards bucketed by root project in first-appearance order; cards that lead to no known project are left out. */
function bucketCards(cards: readonly ReviewCard[], source: Pick<Collection, 'notes' | 'projects'>): Bucket[] {
  const rootOf = new Map<string, Project>();
  for (const root of source.projects) {
    rootOf.set(root.id, root);
    for (const child of root.children ?? []) if (!rootOf.has(child.id)) rootOf.set(child.id, root);
  }
  const notes = new Map<string, Note>();
  for (const n of source.notes) if (!notes.has(n.id)) notes.set(n.id, n);

  const buckets = new Map<string, Bucket>();
  const bucketOf = (root: Project) => {
    let b = buckets.get(root.id);
    if (!b) buckets.set(root.id, (b = { root, notes: new Map(), standalone: [] }));
    return b;
  };
  for (const card of cards) {
    if (card.noteId) {
      const note = notes.get(card.noteId);
      const root = note && rootOf.get(note.projectId);
      if (!note || !root) continue;
      const b = bucketOf(root);
      let entry = b.notes.get(note.id);
      if (!entry) b.notes.set(note.id, (entry = { note, cards: [] }));
      entry.cards.push(card);
    } else {
      const root = card.projectId ? rootOf.get(card.projectId) : undefined;
      if (root) bucketOf(root).standalone.push(card);
    }
  }
  return [...buckets.values()];
}

/**
 * Projects, notes and cards as a mirrored tree: each root project in the
 * middle column, half of its notes (and standalone cards) to the left, the
 * rest to the right, cards in the outer columns, buckets stacked downwards.
 */
export function buildFlowData(
  cards: readonly ReviewCard[],
  layers: LayerVisibility,
  source: Pick<Collection, 'notes' | 'projects'>,
): FlowData {
  const nodes: FlowNode[] = [];
  const edges: FlowEdge[] = [];
  const typeLabel = (card: ReviewCard) => tr(card.type === 'article' ? 'knowledge.typeReading' : 'knowledge.typeQuestion');
  const cardNode = (card: ReviewCard, side: Side, x: number, y: number, standalone: boolean) =>
    nodes.push({
      id: 'c-' + card.id,
      type: 'card',
      position: { x, y },
      data: {
        kind: 'card',
        side,
        color: difficultyColor(card.difficulty),
        label: card.question,
        question: card.question,
        answer: card.answer,
        typeLabel: typeLabel(card),
        ...(standalone ? {} : { noteId: card.noteId ?? undefined }),
        standalone,
      },
    });
  const edge = (id: string, source: string, target: string, side: Side, stroke: string, strokeWidth: number) =>
    edges.push({ id, source, target, sourceHandle: handleOut(side), targetHandle: handleIn(side), type: 'default', style: { stroke, strokeWidth } });

  let top = 0;
  for (const bucket of bucketCards(cards, source)) {
    const { root } = bucket;
    const projectId = 'p-' + root.id;
    const noteEntries = [...bucket.notes.values()];
    const standalone = layers.card ? bucket.standalone : [];
    const noteSides = halves(noteEntries);
    const standSides = halves(standalone);
    const centres = new Map<NoteEntry, number>();
    let height = PROJECT_HEIGHT;

    for (const side of ['left', 'right'] as const) {
      const cardX = CARD_X[side];
      const standX = layers.note ? NOTE_X[side] : cardX;
      let cursor = top;
      for (const entry of noteSides[side]) {
        const shown = layers.card ? entry.cards : [];
        const block = shown.length > 0 ? stackHeight(shown.length) : NOTE_HEIGHT;
        shown.forEach((card, i) => {
          cardNode(card, side, cardX, cursor + (CARD_HEIGHT + CARD_GAP) * i, false);
          if (layers.note) edge(`e-${entry.note.id}-${card.id}`, 'n-' + entry.note.id, 'c-' + card.id, side, root.color + '66', 1);
          else if (layers.project) edge(`e-${root.id}-${card.id}`, projectId, 'c-' + card.id, side, root.color, 1.5);
        });
        centres.set(entry, cursor + block / 2);
        cursor += block + BLOCK_GAP;
      }
      const stand = standSides[side];
      stand.forEach((card, i) => {
        cardNode(card, side, standX, cursor + (CARD_HEIGHT + CARD_GAP) * i, true);
        if (layers.project) edge('e-indep-' + card.id, projectId, 'c-' + card.id, side, root.color, 1.5);
      });
      if (stand.length > 0) cursor += stackHeight(stand.length) + BLOCK_GAP;
      if (cursor !== top) cursor -= BLOCK_GAP;
      height = Math.max(height, cursor - top);
    }

    if (layers.note) {
      for (const side of ['left', 'right'] as const) {
        for (const entry of noteSides[side]) {
          const { note } = entry;
          nodes.push({
            id: 'n-' + note.id,
            type: 'note',
            position: { x: NOTE_X[side], y: centres.get(entry)! - NOTE_HEIGHT / 2 },
            data: { kind: 'note', side, color: root.color, title: note.title, noteId: note.id, cardCount: entry.cards.length },
          });
          if (layers.project) edge(`e-${root.id}-${note.id}`, projectId, 'n-' + note.id, side, root.color, 1.5);
        }
      }
    }
    if (layers.project) {
      const noteCards = noteEntries.reduce((n, e) => n + e.cards.length, 0);
      nodes.push({
        id: projectId,
        type: 'project',
        position: { x: 0, y: top + (height - PROJECT_HEIGHT) / 2 },
        data: { kind: 'project', color: root.color, name: root.name, noteCount: noteEntries.length, cardCount: noteCards + standalone.length, standaloneCount: standalone.length },
      });
    }
    top += height + BUCKET_GAP;
  }
  return { nodes, edges };
}
