import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { Link } from 'react-router';
import { getLocale, trIn, type Locale } from '../../lib/i18n';
import { projectMap } from '../../lib/store/db';
import type { CardGroup } from '../../lib/store/operations';
import { noteLink, PreviewCard, type PreviewCardActions } from './PreviewCard';
import type { CardList } from './manage';
import { RowPlan, rowsWithin, type ListRow } from './rows';
import { TileIcon } from './TileIcon';
import { useRestart } from './useRestart';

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

// The language comes from the list (see PreviewCard). Each list describes its
// groups anew: a header stays as it is while what it shows stays the same.
const GroupHead = memo(function GroupHead({ group, locale }: { group: CardGroup; locale: Locale }) {
  return (
    <div className="card-group-head">
      <span className="card-group-dot" style={{ background: groupColor(group) }} aria-hidden="true" />
      {group.noteId ? (
        <Link className="card-group-title" to={noteLink(group.noteId)}>
          {group.noteTitle}
          <TileIcon name="groupLink" />
        </Link>
      ) : (
        <span className="card-group-title">{group.noteTitle}</span>
      )}
      {group.isIndependent && <span className="preview-card-badge">{trIn(locale, 'search.independentCard')}</span>}
      <span className="card-group-count">{trIn(locale, 'knowledge.cardCount', { n: group.cards.length })}</span>
      <span className="card-group-rule" aria-hidden="true" />
    </div>
  );
}, sameHead);

function sameHead(a: { group: CardGroup; locale: Locale }, b: { group: CardGroup; locale: Locale }): boolean {
  const x = a.group;
  const y = b.group;
  return a.locale === b.locale && x.key === y.key && x.noteTitle === y.noteTitle && x.isIndependent === y.isIndependent && x.cards.length === y.cards.length && groupColor(x) === groupColor(y);
}

type Drawn = { plan: RowPlan | null; first: number; end: number };

/** The rows overlapping the window and the overscan on either side, `scrolled` being how far the page is past the list's top. */
const windowRows = (offsets: Float64Array, scrolled: number) => rowsWithin(offsets, scrolled - OVERSCAN_PX, scrolled + window.innerHeight + OVERSCAN_PX);

/**
 * The rows to draw after a render, or null to keep those drawn: they stay
 * while they still reach half the overscan past both edges of the window, so
 * a row measured a little off its estimate does not add a row and take it
 * away again, each time laying out the page anew.
 */
function moveWindow(offsets: Float64Array, scrolled: number, drawn: Drawn): [number, number] | null {
  const [first, end] = rowsWithin(offsets, scrolled - OVERSCAN_PX / 2, scrolled + window.innerHeight + OVERSCAN_PX / 2);
  if (drawn.first <= first && drawn.end >= end) return null;
  return windowRows(offsets, scrolled);
}

/**
 * The groups of the manage view, windowed: rows (a group's header, or one
 * line of its tiles) are measured once drawn and estimated until then, and
 * only those near the window are in the page. The page scrolls as a whole,
 * so the window is the browser's.
 *
 * Groups, rows and tiles are keyed by their place in the list, not by what
 * they show: a change of filter hands the elements already in the page their
 * new groups and cards instead of taking them out and building new ones.
 */
export const CardGroupList = memo(function CardGroupList({ list, actions }: { list: CardList; actions: PreviewCardActions }) {
  // the live language, read once per render for every row drawn; the view above re-renders on a change of it
  const locale = getLocale();
  const box = useRef<HTMLDivElement>(null);
  const [columns, setColumns] = useState(3);
  const [, setMeasured] = useState(0);
  const plan = useMemo(() => new RowPlan(list, columns), [list, columns]);
  const offsets = plan.offsets();
  // How far the page was past the list's top at the last look: taken on
  // scrolling and when rows report their sizes, both times when the page is
  // laid out already, never by forcing a layout between a render and its paint.
  const scrolled = useRef(0);
  const [range, setRange] = useState<Drawn>({ plan: null, first: 0, end: 0 });
  // A new list is drawn at once where the page stands, from estimated heights,
  // and keeps those rows until the window moves: no second render to take note of them.
  const drawn = useRef<Drawn>(range);
  const kept = range.plan === plan ? range : drawn.current.plan === plan ? drawn.current : null;
  const [first, end] = kept ? [Math.min(kept.first, plan.count), Math.min(kept.end, plan.count)] : windowRows(offsets, scrolled.current);
  drawn.current = { plan, first, end };
  const sized = useRef<HTMLDivElement>(null);
  // A new list (filter, search, sort, change) plays the appearance once, for
  // what is drawn then; rows drawn later by scrolling just appear. A finished
  // animation never replays for the group or card it played for.
  const generation = useRef<{ list: CardList | null; at: number }>({ list: null, at: 0 });
  if (generation.current.list !== list) generation.current = { list, at: performance.now() };
  const appearing = performance.now() - generation.current.at < APPEAR_MS;

  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    // the box grows with every list drawn: only a change of width counts
    let width = -1;
    const fit = () => {
      if (el.clientWidth === width) return;
      width = el.clientWidth;
      setColumns(columnsFor(width));
    };
    fit();
    const observer = new ResizeObserver(fit);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // Scrolling moves the drawn rows along.
  useEffect(() => {
    const update = () => {
      const el = box.current;
      const now = drawn.current;
      if (!el || !now.plan) return;
      scrolled.current = -el.getBoundingClientRect().top;
      // the whole overscan ahead at once, so that a fast scroll does not run into the end of the drawn rows
      const [first, end] = windowRows(now.plan.offsets(), scrolled.current);
      if (first !== now.first || end !== now.end) setRange({ plan: now.plan, first, end });
    };
    window.addEventListener('scroll', update, { passive: true });
    window.addEventListener('resize', update);
    return () => {
      window.removeEventListener('scroll', update);
      window.removeEventListener('resize', update);
    };
  }, []);

  // Drawn rows report their height once laid out, and again when it changes
  // (an opened answer): the report comes after the layout the paint needs
  // anyway, so reading sizes there costs no layout of its own.
  const observer = useRef<ResizeObserver | null>(null);
  const sizesObserver = useCallback(
    () =>
      (observer.current ??= new ResizeObserver((entries) => {
        let changed = false;
        const now = drawn.current.plan;
        if (!now) return;
        for (const entry of entries) {
          const el = entry.target as HTMLElement;
          const r = Number(el.dataset.index);
          // a row element left over from an earlier list measures nothing
          if (!(r < now.count) || now.keyOf(r) !== el.dataset.row || !el.isConnected) continue;
          if (now.measure(r, el.offsetHeight)) changed = true;
        }
        if (box.current) scrolled.current = -box.current.getBoundingClientRect().top;
        if (changed) setMeasured((n) => n + 1);
      })),
    [],
  );
  useLayoutEffect(() => {
    // rows attached before this first ran (or before a remount) are taken in here
    const sizes = sizesObserver();
    for (const row of box.current?.querySelectorAll<HTMLElement>('[data-index]') ?? []) sizes.observe(row);
    return () => {
      sizes.disconnect();
      observer.current = null;
    };
  }, [sizesObserver]);
  // After each render: drawn rows not measured in this plan (new, or an
  // element kept from the last list and showing another row now) are
  // observed anew, which makes the observer report their size after the next
  // layout; and the drawn rows are checked against the list's place in the
  // window. It sets state only when the window moves, so it settles at once.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const sizes = sizesObserver();
    for (const row of el.querySelectorAll<HTMLElement>('[data-index]')) {
      const r = Number(row.dataset.index);
      if (r < plan.count && !plan.isMeasured(r)) {
        sizes.unobserve(row);
        sizes.observe(row);
      }
    }
    const tops = plan.offsets();
    const next = moveWindow(tops, scrolled.current, drawn.current);
    if (next) setRange({ plan, first: next[0], end: next[1] });
    // The heights known place the drawn rows in this same commit; the
    // next layout takes them along with the rows.
    const inner = sized.current;
    if (inner) {
      inner.style.height = `${tops[plan.count]}px`;
      inner.style.paddingTop = `${tops[first]}px`;
    }
  });
  // One callback for every render, so that a row kept from one render to the next is not observed anew each time.
  const observeRow = useCallback(
    (el: HTMLElement | null) => {
      if (!el) return;
      const sizes = sizesObserver();
      sizes.observe(el);
      return () => sizes.unobserve(el);
    },
    [sizesObserver],
  );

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

  return (
    <div className="cards-manage-list" ref={box} style={{ '--tile-columns': columns } as CSSProperties}>
      {/* its height and the space above the drawn rows are set after each render */}
      <div ref={sized} style={{ boxSizing: 'border-box' }}>
        {blocks.map(({ group, groupIndex, start: blockStart, rows: blockRows }) => {
          const nth = groupIndex - firstGroup;
          return (
            <GroupSection key={groupIndex} group={group} appearDelay={appearing ? Math.min(60 * nth, 400) : null}>
              {blockRows.map((row, i) =>
                row.kind === 'head' ? (
                  <div key="head" ref={observeRow} data-row={row.key} data-index={blockStart + i} className={`card-group-row head${row.groupIndex === 0 ? ' first' : ''}`}>
                    <GroupHead group={group} locale={locale} />
                  </div>
                ) : (
                  <div key={row.start} ref={observeRow} data-row={row.key} data-index={blockStart + i} className="card-group-row tiles">
                    {group.cards.slice(row.start, row.end).map((card, i) => (
                      <PreviewCard
                        key={i}
                        card={card}
                        locale={locale}
                        appearDelay={appearing ? Math.min(60 * nth + 40 * (row.start + i), 600) : null}
                        {...actions}
                      />
                    ))}
                  </div>
                ),
              )}
            </GroupSection>
          );
        })}
      </div>
    </div>
  );
});

/** One group's block of drawn rows; it restarts its appearance when handed another group. */
function GroupSection({ group, appearDelay, children }: { group: CardGroup; appearDelay: number | null; children: ReactNode }) {
  const appear = useRestart(group.key);
  return (
    <section
      className={`card-group${appearDelay !== null ? ' appear' : ''}`}
      style={appearDelay !== null ? { animationDelay: `${appearDelay}ms` } : undefined}
      data-appear={appear}
      data-group={group.key}
    >
      {children}
    </section>
  );
}
