import { BookOpen, Clock, Star } from 'lucide-react';
import { memo, useLayoutEffect, useRef, useState, type CSSProperties, type KeyboardEvent } from 'react';
import { SourceIcon } from '../../components/SourceIcon';
import { tr, useLocale, type Locale } from '../../lib/i18n';
import { projectMap } from '../../lib/store/db';
import type { Note, Project } from '../../lib/store/types';
import { relativeDate } from './notes';

// Cards have one height so the list can place every row without measuring it
// and render only those near the view: ten thousand notes cost what a
// screenful does. The height is set here and handed to the style sheet;
// reading it back from computed style would cost a style pass per scroll.
export const NOTE_ROW_HEIGHT = 150;
const OVERSCAN_PX = 600;
const INITIAL_ROWS = 12;
const APPEAR_STEP_MS = 30;

type Range = readonly [first: number, end: number];

export interface NoteListProps {
  notes: readonly Note[];
  activeId: string | null;
  onOpen: (note: Note) => void;
}

export function NoteList({ notes, activeId, onOpen }: NoteListProps) {
  const { t, locale } = useLocale();
  const scroller = useRef<HTMLDivElement>(null);
  const [range, setRange] = useState<Range>(() => [0, Math.min(notes.length, INITIAL_ROWS)]);
  // The first screenful fades in one after another, once; rows reached by
  // scrolling appear at once.
  const [appearing] = useState(() => Math.min(notes.length, INITIAL_ROWS));
  // Rows kept whatever the scroll: both ends and the focused row with its
  // neighbours, so Tab and the arrow keys always reach the very next note.
  const [focused, setFocused] = useState(0);
  const now = Date.now();

  useLayoutEffect(() => {
    const box = scroller.current;
    if (!box) return;
    const measure = () => {
      const row = NOTE_ROW_HEIGHT;
      const list = box.firstElementChild as HTMLElement | null;
      const top = list?.offsetTop ?? 0;
      const clamp = (n: number) => Math.min(notes.length, Math.max(0, n));
      const next: Range = [
        clamp(Math.floor((box.scrollTop - top - OVERSCAN_PX) / row)),
        clamp(Math.ceil((box.scrollTop - top + box.clientHeight + OVERSCAN_PX) / row)),
      ];
      setRange((prev) => (prev[0] <= next[0] && prev[1] >= next[1] && prev[1] - prev[0] <= next[1] - next[0] + INITIAL_ROWS ? prev : next));
    };
    measure();
    box.addEventListener('scroll', measure, { passive: true });
    const resized = new ResizeObserver(measure);
    resized.observe(box);
    return () => {
      box.removeEventListener('scroll', measure);
      resized.disconnect();
    };
  }, [notes]);

  // A note opened from elsewhere (a link, a search) is brought into view.
  useLayoutEffect(() => {
    const box = scroller.current;
    if (!box || !activeId) return;
    const at = notes.findIndex((n) => n.id === activeId);
    if (at < 0) return;
    const row = NOTE_ROW_HEIGHT;
    const top = at * row;
    if (top < box.scrollTop || top + row > box.scrollTop + box.clientHeight) box.scrollTop = Math.max(0, top - row);
  }, [activeId, notes]);

  if (notes.length === 0) {
    return (
      <div className="kb-empty">
        <span className="kb-empty-icon" aria-hidden="true">
          <BookOpen size={26} />
        </span>
        <p className="kb-empty-title">{t('knowledge.emptyTitle')}</p>
        <p className="kb-empty-desc">{t('knowledge.emptyDesc')}</p>
      </div>
    );
  }

  const activeAt = activeId ? notes.findIndex((n) => n.id === activeId) : -1;
  const shown = new Set<number>();
  // the range may still be that of a longer list (a note was just deleted)
  for (let i = range[0]; i < Math.min(range[1], notes.length); i++) shown.add(i);
  for (const i of [0, focused - 1, focused, focused + 1, notes.length - 1, activeAt]) if (i >= 0 && i < notes.length) shown.add(i);

  const onKeyDown = (e: KeyboardEvent<HTMLUListElement>) => {
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
    const next = focused + (e.key === 'ArrowDown' ? 1 : -1);
    if (next < 0 || next >= notes.length) return;
    const el = scroller.current?.querySelector<HTMLElement>(`[data-row="${next}"] .note-card`);
    if (!el) return;
    e.preventDefault();
    el.focus();
    el.scrollIntoView({ block: 'nearest' });
  };

  return (
    <div className="kb-note-list" ref={scroller} style={{ '--note-row-height': `${NOTE_ROW_HEIGHT}px` } as CSSProperties}>
      <ul className="note-rows" style={{ '--rows': notes.length } as CSSProperties} aria-label={t('sidebar.nav.knowledge')} onKeyDown={onKeyDown}>
        {[...shown]
          .sort((a, b) => a - b)
          .map((i) => {
            const note = notes[i];
            return (
              <NoteRow
                key={note.id}
                note={note}
                row={i}
                count={notes.length}
                project={projectMap.get(note.projectId)}
                active={note.id === activeId}
                appear={i < appearing}
                date={relativeDate(note.createdAt, locale, now)}
                locale={locale}
                onOpen={onOpen}
                onFocusRow={setFocused}
              />
            );
          })}
      </ul>
    </div>
  );
}

interface NoteRowProps {
  note: Note;
  row: number;
  count: number;
  project: Project | undefined;
  active: boolean;
  appear: boolean;
  date: string;
  locale: Locale;
  onOpen: (note: Note) => void;
  onFocusRow: (row: number) => void;
}

// Memoised: a scroll, a focus or an opened note re-renders the list, and only
// the rows whose props changed are redone.
const NoteRow = memo(function NoteRow({ note, row, count, project, active, appear, date, onOpen, onFocusRow }: NoteRowProps) {
  return (
    <li data-row={row} style={{ '--row': row } as CSSProperties} aria-posinset={row + 1} aria-setsize={count}>
      <button
        type="button"
        className={`note-card${active ? ' active' : ''}${appear ? ' appear' : ''}`}
        style={appear ? { animationDelay: `${row * APPEAR_STEP_MS}ms` } : undefined}
        aria-current={active ? 'true' : undefined}
        onClick={() => onOpen(note)}
        onFocus={() => onFocusRow(row)}
      >
        <span className="note-card-project">
          <span className="note-card-dot" style={{ background: project?.color ?? '#ccc' }} aria-hidden="true" />
          <span className="note-card-project-name">{project?.name ?? ''}</span>
        </span>
        <span className="note-card-title">{note.title || tr('common.untitled')}</span>
        <span className="note-card-excerpt">{note.excerpt}</span>
        <span className="note-card-foot">
          {note.tags.slice(0, 3).map((tag, k) => (
            <span className="note-tag" key={k}>
              {tag}
            </span>
          ))}
          <span className="spacer" />
          <span className="note-card-source">
            <SourceIcon source={note.source} size={12} />
            {tr(`source.${note.source}`)}
          </span>
          {note.favorite && <Star size={12} className="note-card-star" aria-label={tr('knowledge.favorited')} />}
          <span className="note-card-date">
            <Clock size={12} aria-hidden="true" />
            {date}
          </span>
        </span>
      </button>
    </li>
  );
});
