import { Background, BackgroundVariant, Controls, MiniMap, Position, ReactFlow, type Node } from '@xyflow/react';
import '@xyflow/react/dist/style.css';
import { useMemo, useRef, useState } from 'react';
import { Link } from 'react-router';
import { useLocale } from '../../lib/i18n';
import { DB } from '../../lib/store/db';
import type { ReviewCard } from '../../lib/store/types';
import { BOX_HEIGHT, BOX_WIDTH, buildFlowData, handleIn, handleOut, type FlowNode, type GraphNodeData, type LayerVisibility, type Side } from './flow-data';
import { NODE_TYPES, projectSubline } from './GraphNodes';
import { noteLink } from './PreviewCard';
import './graph.css';

// 15 % of the canvas on every side
const FIT = { padding: '15%' as const, maxZoom: 0.9 };
const PRO = { hideAttribution: true };
const nodeColor = (node: Node) => (node.data as Partial<GraphNodeData>).color ?? '#ccc';

const HANDLE = 6;
function handleAt(id: string, type: 'source' | 'target', onLeft: boolean, width: number, height: number) {
  return { id, type, position: onLeft ? Position.Left : Position.Right, x: onLeft ? -HANDLE / 2 : width - HANDLE / 2, y: height / 2 - HANDLE / 2, width: HANDLE, height: HANDLE };
}

/**
 * A box with its size and connection points given up front: the canvas can
 * fit the view and route the edges before it has drawn anything, and then
 * draws only the boxes in view — a graph of thousands of cards mostly is not.
 */
function canvasNode(node: FlowNode): Node {
  const width = BOX_WIDTH[node.type];
  const height = BOX_HEIGHT[node.type];
  const at = (id: string, type: 'source' | 'target', onLeft: boolean) => handleAt(id, type, onLeft, width, height);
  let handles;
  if (node.data.kind === 'project') handles = [at(handleOut('left'), 'source', true), at(handleOut('right'), 'source', false)];
  else {
    const side: Side = node.data.side;
    handles = [at(handleIn(side), 'target', side === 'right')];
    if (node.data.kind === 'note') handles.push(at(handleOut(side), 'source', side === 'left'));
  }
  return { ...node, width, height, measured: { width, height }, handles };
}

/**
 * Projects, notes and cards on a pannable, zoomable canvas. Built once per
 * mount: the cards screen mounts it anew when the cards or the layers change.
 * Dragged positions live only as long as the canvas does.
 */
export default function MemoryGraphView({ cards, layers }: { cards: readonly ReviewCard[]; layers: LayerVisibility }) {
  const { t } = useLocale();
  const flow = useMemo(() => buildFlowData(cards, layers, DB), [cards, layers]);
  const nodes = useMemo(() => flow.nodes.map(canvasNode), [flow]);
  const [detail, setDetail] = useState<FlowNode | null>(null);
  // While the view pans or zooms, the drawn graph moves as one layer instead
  // of being painted again each frame; at rest it is drawn sharp at its zoom.
  const canvas = useRef<HTMLDivElement>(null);
  const moving = (on: boolean) => canvas.current?.classList.toggle('mg-moving', on);

  if (flow.nodes.length === 0) return <div className="mg-canvas mg-all-hidden">{t('graph.allHidden')}</div>;

  return (
    <div className="mg-canvas" ref={canvas}>
      <ReactFlow
        defaultNodes={nodes}
        defaultEdges={flow.edges}
        nodeTypes={NODE_TYPES}
        fitView
        fitViewOptions={FIT}
        minZoom={0.2}
        maxZoom={2}
        nodesConnectable={false}
        onlyRenderVisibleElements
        proOptions={PRO}
        onNodeClick={(_, node) => setDetail(flow.nodes.find((n) => n.id === node.id) ?? null)}
        onPaneClick={() => setDetail(null)}
        onMoveStart={() => moving(true)}
        onMoveEnd={() => moving(false)}
      >
        <Background variant={BackgroundVariant.Dots} gap={20} size={1.2} color="#e2e2e2" />
        <Controls showInteractive={false} />
        <MiniMap pannable zoomable nodeColor={nodeColor} maskColor="rgba(245,245,245,0.8)" />
      </ReactFlow>
      {detail && <NodeDetail node={detail} onClose={() => setDetail(null)} />}
    </div>
  );
}

function NodeDetail({ node, onClose }: { node: FlowNode; onClose: () => void }) {
  const { t } = useLocale();
  const d = node.data;
  const kind = d.kind === 'project' ? t('graph.kindProject') : d.kind === 'note' ? t('graph.kindNote') : d.typeLabel;
  const title = d.kind === 'project' ? d.name : d.kind === 'note' ? d.title : d.question;
  let sub: string | null = null;
  if (d.kind === 'project') sub = projectSubline(d);
  else if (d.kind === 'note') sub = t('graph.noteSub', { cards: d.cardCount });
  else if (d.standalone) sub = t('graph.indepDetail');
  const target = d.kind === 'project' ? '/knowledge' : d.kind === 'note' ? noteLink(d.noteId) : d.noteId ? noteLink(d.noteId) : null;
  return (
    <aside className="mg-detail" aria-label={title}>
      <button type="button" className="mg-detail-close" aria-label={t('common.cancel')} onClick={onClose}>
        ×
      </button>
      <div className="mg-detail-kind">
        <span className="mg-dot" style={{ background: d.color }} aria-hidden="true" />
        {kind}
      </div>
      <h3 className="mg-detail-title">{title}</h3>
      {sub && <p className="mg-detail-sub">{sub}</p>}
      {d.kind === 'card' && <p className="mg-detail-answer">{d.answer}</p>}
      {target && (
        <Link className="mg-detail-link" to={target}>
          {(d.kind === 'project' ? t('graph.goKnowledge') : t('cards.viewNote')) + ' →'}
        </Link>
      )}
    </aside>
  );
}
