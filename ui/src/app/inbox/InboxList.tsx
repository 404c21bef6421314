import { Archive, Pencil, Trash2 } from 'lucide-react';
import { memo, startTransition, useLayoutEffect, useRef, useState } from 'react';
import { SourceIcon } from '../../components/SourceIcon';
import { tr, useLocale, type Locale } from '../../lib/i18n';
import type { InboxItem } from '../../lib/store/types';

/** Rows have one height, so only those near the view are rendered. */
export const ROW_HEIGHT = 92;
const OVERSCAN = 6;
// Excerpts hold the whole plain text (a clipped article can be a megabyte);
// one line of a row never shows more than this.
const EXCERPT_SHOWN = 300;

export interface InboxListProps {
  items: InboxItem[];
  onArchive: (item: InboxItem) => void;
  onEdit: (item: InboxItem) => void;
  onDelete: (item: InboxItem) => void;
}

interface Range {
  start: number;
  end: number;
}

function visibleRange(box: HTMLElement, count: number): Range {
  const top = -box.getBoundingClientRect().top;
  const start = Math.max(0, Math.floor(top / ROW_HEIGHT) - OVERSCAN);
  const end = Math.min(count, Math.ceil((top + window.innerHeight) / ROW_HEIGHT) + OVERSCAN);
  return { start, end: Math.max(start, end) };
}

/** Before the list is measured: one view of rows from the top. */
function firstView(count: number): Range {
  return { start: 0, end: Math.min(count, Math.ceil(window.innerHeight / ROW_HEIGHT)) };
}

export function InboxList({ items, onArchive, onEdit, onDelete }: InboxListProps) {
  const { locale } = useLocale();
  const box = useRef<HTMLDivElement>(null);
  const [range, setRange] = useState<Range>(() => firstView(items.length));
  const measured = useRef(false);
  // Rows are keyed by slot (index modulo the most rows a view can hold), so a
  // scroll step hands the rows that left the view to the items coming in:
  // their elements are updated in place rather than torn down and rebuilt.
  const slots = Math.max(range.end - range.start, Math.ceil(window.innerHeight / ROW_HEIGHT) + 2 * OVERSCAN + 1);

  useLayoutEffect(() => {
    const update = () => {
      if (!box.current) return;
      const next = visibleRange(box.current, items.length);
      setRange((r) => (r.start === next.start && r.end === next.end ? r : next));
    };
    // Scrolled rows are drawn in slices between frames; the overscan covers
    // the view meanwhile. A new list or size is drawn at once.
    const onScroll = () => startTransition(update);
    // A list opened at the top of the page shows its first view, which is
    // right there: measuring can wait for the next frame instead of forcing a
    // layout inside the opening commit. Later counts are measured at once, so
    // an added item is drawn in the same commit.
    const deferred = !measured.current && window.scrollY === 0;
    measured.current = true;
    const frame = deferred ? requestAnimationFrame(update) : (update(), 0);
    window.addEventListener('scroll', onScroll, { passive: true });
    window.addEventListener('resize', update);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener('scroll', onScroll);
      window.removeEventListener('resize', update);
    };
  }, [items.length]);

  const rows = items.slice(range.start, range.end);
  return (
    <div className="inbox-list" ref={box} role="list" style={{ height: items.length * ROW_HEIGHT }}>
      {rows.map((item, i) => {
        const index = range.start + i;
        return <InboxRow key={index % slots} item={item} top={index * ROW_HEIGHT} locale={locale} onArchive={onArchive} onEdit={onEdit} onDelete={onDelete} />;
      })}
    </div>
  );
}

interface InboxRowProps extends Omit<InboxListProps, 'items'> {
  item: InboxItem;
  top: number;
  /** The texts come from `tr`, which reads the live language; this redraws the row when it changes. */
  locale: Locale;
}

// Made once: a row handed a new item leaves its icons alone.
const ARCHIVE_ICON = <Archive size={15} aria-hidden="true" />;
const EDIT_ICON = <Pencil size={15} aria-hidden="true" />;
const DELETE_ICON = <Trash2 size={15} aria-hidden="true" />;
const RowSourceIcon = memo(SourceIcon);

// Memoised: a scroll step redraws only the slots that take a new item.
const InboxRow = memo(function InboxRow({ item, top, onArchive, onEdit, onDelete }: InboxRowProps) {
  const row = useRef<HTMLDivElement>(null);
  const shown = useRef(item.id);
  // A recycled row that held the focus must not carry it to another item,
  // where Enter would act on that one.
  useLayoutEffect(() => {
    if (shown.current === item.id) return;
    shown.current = item.id;
    const focused = document.activeElement;
    if (focused instanceof HTMLElement && row.current?.contains(focused)) focused.blur();
  }, [item.id]);
  return (
    <div className="inbox-row" role="listitem" data-id={item.id} style={{ top }} ref={row}>
      <span className={`inbox-status ${item.status}`} title={tr(`inbox.status.${item.status}` as 'inbox.status.pending')} />
      <div className="inbox-row-main">
        <div className="inbox-row-title">{item.title || tr('common.untitled')}</div>
        <div className="inbox-row-excerpt">{item.excerpt.slice(0, EXCERPT_SHOWN)}</div>
        <div className="inbox-row-meta">
          <RowSourceIcon source={item.source} size={12} />
          <span>{tr(`source.${item.source}`)}</span>
          <span>·</span>
          <span>{item.createdAt}</span>
        </div>
        {item.status === 'processing' && <div className="inbox-row-progress" aria-hidden="true" />}
      </div>
      <div className="inbox-row-actions">
        {item.status === 'pending' && (
          <button type="button" className="btn btn-ghost btn-icon inbox-archive" title={tr('inbox.archiveToKnowledge')} aria-label={tr('inbox.archiveToKnowledge')} onClick={() => onArchive(item)}>
            {ARCHIVE_ICON}
          </button>
        )}
        <button type="button" className="btn btn-ghost btn-icon inbox-edit" title={tr('common.edit')} aria-label={tr('common.edit')} onClick={() => onEdit(item)}>
          {EDIT_ICON}
        </button>
        <button type="button" className="btn btn-ghost btn-icon inbox-delete" title={tr('common.delete')} aria-label={tr('common.delete')} onClick={() => onDelete(item)}>
          {DELETE_ICON}
        </button>
      </div>
    </div>
  );
});
