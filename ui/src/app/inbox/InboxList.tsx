import { Archive, Pencil, Trash2 } from 'lucide-react';
import { memo, useLayoutEffect, useRef, useState } from 'react';
import { SourceIcon } from '../../components/SourceIcon';
import { tr, useLocale } from '../../lib/i18n';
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

export function InboxList({ items, onArchive, onEdit, onDelete }: InboxListProps) {
  const box = useRef<HTMLDivElement>(null);
  const [range, setRange] = useState<Range>({ start: 0, end: Math.min(items.length, 24) });

  useLayoutEffect(() => {
    const update = () => {
      if (!box.current) return;
      const next = visibleRange(box.current, items.length);
      setRange((r) => (r.start === next.start && r.end === next.end ? r : next));
    };
    update();
    window.addEventListener('scroll', update, { passive: true });
    window.addEventListener('resize', update);
    return () => {
      window.removeEventListener('scroll', update);
      window.removeEventListener('resize', update);
    };
  }, [items.length]);

  const rows = items.slice(range.start, range.end);
  return (
    <div className="inbox-list" ref={box} role="list" style={{ height: items.length * ROW_HEIGHT }}>
      {rows.map((item, i) => (
        <InboxRow key={item.id} item={item} top={(range.start + i) * ROW_HEIGHT} onArchive={onArchive} onEdit={onEdit} onDelete={onDelete} />
      ))}
    </div>
  );
}

interface InboxRowProps extends Omit<InboxListProps, 'items'> {
  item: InboxItem;
  top: number;
}

// Memoised: a scroll step mounts the rows that come into view and leaves the rest alone.
const InboxRow = memo(function InboxRow({ item, top, onArchive, onEdit, onDelete }: InboxRowProps) {
  const { t } = useLocale();
  return (
    <div className="inbox-row" role="listitem" data-id={item.id} style={{ top }}>
      <span className={`inbox-status ${item.status}`} title={tr(`inbox.status.${item.status}` as 'inbox.status.pending')} />
      <div className="inbox-row-main">
        <div className="inbox-row-title">{item.title || t('common.untitled')}</div>
        <div className="inbox-row-excerpt">{item.excerpt.slice(0, EXCERPT_SHOWN)}</div>
        <div className="inbox-row-meta">
          <SourceIcon source={item.source} size={12} />
          <span>{tr(`source.${item.source}`)}</span>
          <span>·</span>
          <span>{item.createdAt}</span>
        </div>
        {item.status === 'processing' && <div className="inbox-row-progress" aria-hidden="true" />}
      </div>
      <div className="inbox-row-actions">
        {item.status === 'pending' && (
          <button type="button" className="btn btn-ghost btn-icon inbox-archive" title={t('inbox.archiveToKnowledge')} aria-label={t('inbox.archiveToKnowledge')} onClick={() => onArchive(item)}>
            <Archive size={15} aria-hidden="true" />
          </button>
        )}
        <button type="button" className="btn btn-ghost btn-icon inbox-edit" title={t('common.edit')} aria-label={t('common.edit')} onClick={() => onEdit(item)}>
          <Pencil size={15} aria-hidden="true" />
        </button>
        <button type="button" className="btn btn-ghost btn-icon inbox-delete" title={t('common.delete')} aria-label={t('common.delete')} onClick={() => onDelete(item)}>
          <Trash2 size={15} aria-hidden="true" />
        </button>
      </div>
    </div>
  );
});
