import { ExternalLink } from 'lucide-react';
import { useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { Link } from 'react-router';
import { useLocale } from '../../lib/i18n';
import { projectMap } from '../../lib/store/db';
import type { CardGroup } from '../../lib/store/operations';
import { noteLink, PreviewCard, type PreviewCardActions } from './PreviewCard';
import type { CardList } from './manage';
import { RowPlan, rowsWithin, type ListRow } from './rows';

// Only rows within this distance of the window are rendered, so a list of
// 50,000 cards costs about what one screenful does.
const OVERSCAN_PX = 600;
const TILE_MIN_WIDTH = 260;
const TILE_GAP = 16;
/** Longest appearance delay plus its animation: after this, newly drawn rows just appear. */
const APPEAR_MS = 1000;

const columnsFor = (width: number) => Math.max(1, Math.floor((width + TILE_GAP) / (TILE_MIN_WIDTH + TILE_GAP)));

function groupColor(group: CardGroup): string {
  if (group.isIndependent) return group.project?.color ?? '#ccc';
  const projectId = group.note?.projectId;
  return (projectId && projectMap.get(projectId)?.color) || '#ccc';
}

function GroupHead({ group }: { group: CardGroup }) {
  const { t } = useLocale();
  return (
    <div className="card-group-head">
      <span className="card-group-dot" style={{ background: groupColor(group) }} aria-hidden="true" />
      {group.noteId ? (
        <Link className="card-group-title" to={noteLink(group.noteId)}>
          {group.noteTitle}
          <ExternalLink size={13} aria-hidden="true" />
        </Link>
      ) : (
        <span className="card-group-title">{group.noteTitle}</span>
      )}
      {group.isIndependent && <span className="preview-card-badge">{t('search.independentCard')}</span>}
      <span className="card-group-count">{t('knowledge.cardCount', { n: group.cards.length })}</span>
      <span className="card-group-rule" aria-hidden="true" />
    </div>
  );
}

/**
 * The groups of the manage view, windowed: rows (a group's header, or one
 * line of its tiles) are measured once drawn and estimated until then, and
 * only those near the window are in the page. The page scrolls as a whole,
 * so the window is the browser's.
 */
export function CardGroupList({ list, actions }: { list: CardList; actions: PreviewCardActions }) {
  const box = useRef<HTMLDivElement>(null);
  const [columns, setColumns] = useState(3);
  const [measured, setMeasured] = useState(0);
  const plan = useMemo(() => new RowPlan(list, columns), [list, columns]);
  const offsets = useMemo(() => plan.offsets(), [plan, measured]); // eslint-disable-line react-hooks/exhaustive-deps
  const planNow = useRef(plan);
  planNow.current = plan;
  const [range, setRange] = useState<[number, number]>([0, 0]);
  // A new list (filter, search, sort, change) plays the appearance once, for
  // what is drawn then; rows drawn later by scrolling just appear. Rows keep
  // their class once mounted, and a finished animation never replays.
  const generation = useRef<{ list: CardList | null; at: number }>({ list: null, at: 0 });
  if (generation.current.list !== list) generation.current = { list, at: performance.now() };
  const appearing = performance.now() - generation.current.at < APPEAR_MS;

  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const fit = () => {
      setColumns(columnsFor(el.clientWidth));
    };
    fit();
    const observer = new ResizeObserver(fit);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // The rows in view, from the list's place in the window.
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const update = () => {
      const top = -el.getBoundingClientRect().top;
      const next = rowsWithin(offsets, top - OVERSCAN_PX, top + window.innerHeight + OVERSCAN_PX);
      setRange((prev) => (prev[0] === next[0] && prev[1] === next[1] ? prev : next));
    };
    update();
    window.addEventListener('scroll', update, { passive: true });
    window.addEventListener('resize', update);
    return () => {
      window.removeEventListener('scroll', update);
      window.removeEventListener('resize', update);
    };
  }, [offsets]);

  // Drawn rows report their height, and again when it changes (an opened answer).
  const observer = useRef<ResizeObserver | null>(null);
  useLayoutEffect(() => {
    const sizes = new ResizeObserver((entries) => {
      let changed = false;
      const now = planNow.current;
      for (const entry of entries) {
        const el = entry.target as HTMLElement;
        const r = Number(el.dataset.index);
        // a row element left over from an earlier list measures nothing
        if (!(r < now.count) || now.keyOf(r) !== el.dataset.row || !el.isConnected) continue;
        const h = el.offsetHeight;
        if (now.heights[r] !== h) {
          now.heights[r] = h;
          changed = true;
        }
      }
      if (changed) setMeasured((n) => n + 1);
    });
    observer.current = sizes;
    return () => sizes.disconnect();
  }, []);
  // A row drawn again in a new list keeps its element, and an element whose
  // size stays the same is not reported again: such rows are read here. It runs
  // after every render, since scrolling draws new rows without a new plan; it
  // sets state only when a height was missing, so it settles at once.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useLayoutEffect(() => {
    let changed = false;
    for (const el of box.current?.querySelectorAll<HTMLElement>('[data-index]') ?? []) {
      const r = Number(el.dataset.index);
      if (r < plan.count && Number.isNaN(plan.heights[r]) && plan.keyOf(r) === el.dataset.row) {
        plan.heights[r] = el.offsetHeight;
        changed = true;
      }
    }
    if (changed) setMeasured((n) => n + 1);
  });
  const observeRow = (el: HTMLElement | null) => {
    const sizes = observer.current;
    if (!el || !sizes) return;
    sizes.observe(el);
    return () => sizes.unobserve(el);
  };

  const first = Math.min(range[0], plan.count);
  const end = Math.min(range[1], plan.count);
  const shown: ListRow[] = [];
  for (let r = first; r < end; r++) shown.push(plan.row(r));
  const firstGroup = shown[0]?.groupIndex ?? 0;
  // Consecutive rows of one group share its block.
  const blocks: Array<{ group: CardGroup; groupIndex: number; start: number; rows: ListRow[] }> = [];
  shown.forEach((row, i) => {
    const last = blocks[blocks.length - 1];
    if (last && last.group === row.group) last.rows.push(row);
    else blocks.push({ group: row.group, groupIndex: row.groupIndex, start: first + i, rows: [row] });
  });
  const total = offsets[plan.count];
  const before = offsets[first];

  return (
    <div className="cards-manage-list" ref={box} style={{ '--tile-columns': columns } as CSSProperties}>
      <div style={{ height: total, paddingTop: before, boxSizing: 'border-box' }}>
        {blocks.map(({ group, groupIndex, start: blockStart, rows: blockRows }) => {
          const drawn = groupIndex - firstGroup;
          return (
            <section
              key={group.key}
              className={`card-group${appearing ? ' appear' : ''}`}
              style={appearing ? { animationDelay: `${Math.min(60 * drawn, 400)}ms` } : undefined}
              data-group={group.key}
            >
              {blockRows.map((row, i) =>
                row.kind === 'head' ? (
                  <div key={row.key} ref={observeRow} data-row={row.key} data-index={blockStart + i} className={`card-group-row head${row.groupIndex === 0 ? ' first' : ''}`}>
                    <GroupHead group={group} />
                  </div>
                ) : (
                  <div key={row.key} ref={observeRow} data-row={row.key} data-index={blockStart + i} className="card-group-row tiles">
                    {group.cards.slice(row.start, row.end).map((card, i) => (
                      <PreviewCard
                        key={card.id}
                        card={card}
                        appearDelay={appearing ? Math.min(60 * drawn + 40 * (row.start + i), 600) : null}
                        {...actions}
                      />
                    ))}
                  </div>
                ),
              )}
            </section>
          );
        })}
      </div>
    </div>
  );
}
