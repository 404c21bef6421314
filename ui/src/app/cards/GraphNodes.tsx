import { Handle, Position, type NodeProps } from '@xyflow/react';
import { FileText, Folder } from 'lucide-react';
import { memo } from 'react';
import { tr } from '../../lib/i18n/locale';
import { handleIn, handleOut, type CardNodeData, type NoteNodeData, type ProjectNodeData, type Side } from './flow-data';

// An edge leaves a node on the side away from the project column and enters
// the next on the side facing it, so a box carries only the connection points
// of its side (each one costs the canvas a store subscription, and a graph
// has thousands of boxes). Users cannot draw edges of their own.
const entry = (side: Side) => <Handle type="target" position={side === 'left' ? Position.Right : Position.Left} id={handleIn(side)} isConnectable={false} />;
const exit = (side: Side) => <Handle type="source" position={side === 'left' ? Position.Left : Position.Right} id={handleOut(side)} isConnectable={false} />;

/** Sub-line of a project: its notes and cards, and its standalone cards when it has any. */
export function projectSubline(d: Pick<ProjectNodeData, 'noteCount' | 'cardCount' | 'standaloneCount'>): string {
  const base = tr('graph.projectSub', { notes: d.noteCount, cards: d.cardCount });
  return d.standaloneCount > 0 ? `${base} · ${tr('graph.withIndep', { n: d.standaloneCount })}` : base;
}

const ProjectNode = memo(function ProjectNode({ data }: NodeProps & { data: ProjectNodeData }) {
  return (
    <div className="mg-box-node mg-box-project" style={{ borderColor: data.color }}>
      {exit('left')}
      {exit('right')}
      <span className="mg-box-icon" style={{ color: data.color }} aria-hidden="true">
        <Folder size={16} />
      </span>
      <span className="mg-box-text">
        <span className="mg-box-title">{data.name}</span>
        <span className="mg-box-sub">{projectSubline(data)}</span>
      </span>
    </div>
  );
});

const NoteNode = memo(function NoteNode({ data }: NodeProps & { data: NoteNodeData }) {
  return (
    <div className="mg-box-node mg-box-note" style={{ borderColor: data.color + '80' }}>
      {entry(data.side)}
      {exit(data.side)}
      <span className="mg-box-icon" style={{ color: data.color }} aria-hidden="true">
        <FileText size={14} />
      </span>
      <span className="mg-box-text">
        <span className="mg-box-title">{data.title}</span>
        <span className="mg-box-sub">{tr('graph.noteSub', { cards: data.cardCount })}</span>
      </span>
    </div>
  );
});

const CardNode = memo(function CardNode({ data }: NodeProps & { data: CardNodeData }) {
  return (
    <div className="mg-box-node mg-box-card">
      {entry(data.side)}
      <span className="mg-box-meta">
        <span className="mg-dot" style={{ background: data.color }} aria-hidden="true" />
        <span className="mg-box-type">{data.typeLabel}</span>
        {data.standalone && <span className="mg-chip">{tr('graph.indep')}</span>}
      </span>
      <span className="mg-box-question">{data.question}</span>
    </div>
  );
});

export const NODE_TYPES = { project: ProjectNode, note: NoteNode, card: CardNode };
