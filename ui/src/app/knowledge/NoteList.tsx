import { BookOpen, Clock, Star } from 'lucide-react';
import { memo, useLayoutEffect, useRef, useState, type CSSProperties, type KeyboardEvent, type ReactElement } from 'react';
import { maskIconClass } from '../../components/mask-icon';
import { SOURCE_ICON_TYPES } from '../../components/SourceIcon';
import { getLocale, trIn, useLocale, type Locale } from '../../lib/i18n';
import { projectMap } from '../../lib/store/db';
import type { Note, Project } from '../../lib/store/types';
import { relativeDate } from './notes';

// Cards have one height so the list can place every row without measuring it
// and render only those near the view: ten thousand notes cost what a
// screenful does. The height is set here and handed to the style sheet;
// reading it back from computed style would cost a style pass per scroll.
export const NOTE_ROW_HEIGHT = 150;
const OVERSCAN_PX = 600;
// how much larger than wanted the drawn range may stay
const SLACK_ROWS = 12;
const APPEAR_STEP_MS = 30;

type Range = readonly [first: number, end: number];

// The icons of a row made once, each one element (see mask-icon.ts): a row
// handed another note keeps the same element objects, so they are not
// rendered again.
const CLOCK_ICON = <span className={maskIconClass(Clock, 12)} aria-hidden="true" />;
const SOURCE_ICONS = new Map(
  Object.entries(SOURCE_ICON_TYPES).map(([source, Icon]) => [source, <span className={`${maskIconClass(Icon, 12)} source-icon`} aria-hidden="true" />]),
);
const STAR_CLASS = `${maskIconClass(Star, 12, 'currentColor')} note-card-star`;
// What every row shows in the language, made once per language and read
// from storage once per render of the list, rather than a read of the
// setting per text; the star keeps its element from row to row.
interface RowTexts {
  untitled: string;
  star: ReactElement;
  source: (source: Note['source']) => string;
}
const ROW_TEXTS = new Map<Locale, RowTexts>();
function rowTexts(locale: Locale): RowTexts {
  let texts = ROW_TEXTS.get(locale);
  if (!texts) {
    const sources = new Map<string, string>();
    const source = (s: string) => {
      let text = sources.get(s);
      if (text === undefined) sources.set(s, (text = trIn(locale, `source.${s}`)));
      return text;
    };
    const star = <span className={STAR_CLASS} role="img" aria-label={trIn(locale, 'knowledge.favorited')} />;
    ROW_TEXTS.set(locale, (texts = { untitled: trIn(locale, 'common.untitled'), star, source }));
  }
  return texts;
}

export interface NoteListProps {
  notes: readonly Note[];
  /** Names the list shown (the selection and tab): a new one starts at its top and replays the entrance. */
  listKey: string;
  activeId: string | null;
  onOpen: (note: Note) => void;
}

/** What the list knows of its box, kept from scroll and resize events so a new list needs no layout read. */
interface View {
  scrollTop: number;
  height: number;
  /** Where the rows start inside the box. */
  top: number;
}

/**
 * Rows that fit in the window. The list is never taller, and every list is
 * shown from its top, so these are the rows a new list can show at once.
 */
function windowRows(): number {
  return Math.ceil(window.innerHeight / NOTE_ROW_HEIGHT);
}

function rangeIn(view: View | null, count: number): Range {
  // not measured yet: what the window could show with the overscan below it
  if (!view) return [0, Math.min(count, Math.ceil((window.innerHeight + OVERSCAN_PX) / NOTE_ROW_HEIGHT))];
  const clamp = (n: number) => Math.min(count, Math.max(0, n));
  const from = view.scrollTop - view.top;
  return [clamp(Math.floor((from - OVERSCAN_PX) / NOTE_ROW_HEIGHT)), clamp(Math.ceil((from + view.height + OVERSCAN_PX) / NOTE_ROW_HEIGHT))];
}

/** The drawn range kept while it covers the wanted one and is not much larger: scrolling back and forth re-renders nothing. */
function widen(prev: Range, next: Range): Range {
  return prev[0] <= next[0] && prev[1] >= next[1] && prev[1] - prev[0] <= next[1] - next[0] + SLACK_ROWS ? prev : next;
}

export function NoteList({ notes, listKey, activeId, onOpen }: NoteListProps) {
  const { t, locale } = useLocale();
  const scroller = useRef<HTMLDivElement>(null);
  const view = useRef<View | null>(null);
  const count = useRef(notes.length);
  count.current = notes.length;
  const [range, setRange] = useState<Range>(() => rangeIn(null, notes.length));
  // Rows kept whatever the scroll: both ends and the focused row with its
  // neighbours, so Tab and the arrow keys always reach the very next note.
  const [focused, setFocused] = useState(0);
  // Another list reuses the rows in place (keyed by position, not by note):
  // switching projects rewrites a screenful of text instead of building it.
  // It starts at the top with the first row focused next, and its first
  // screenful fades in again; rows reached by scrolling appear at once.
  const [shownKey, setShownKey] = useState(listKey);
  const [entrance, setEntrance] = useState(0);
  // the first screenful fades in; rows below it are out of sight
  const firstScreen = windowRows();
  const appearing = Math.min(notes.length, firstScreen);
  const now = Date.now();
  const texts = rowTexts(getLocale());
  const empty = notes.length === 0;

  useLayoutEffect(() => {
    const box = scroller.current;
    if (!box) return;
    // Read in scroll and resize callbacks, when the layout is already done.
    const measure = () => {
      const list = box.firstElementChild as HTMLElement | null;
      view.current = { scrollTop: box.scrollTop, height: box.clientHeight, top: list?.offsetTop ?? 0 };
      setRange((prev) => widen(prev, rangeIn(view.current, count.current)));
    };
    box.addEventListener('scroll', measure, { passive: true });
    // it reports the first size before the first paint
    const resized = new ResizeObserver(measure);
    resized.observe(box);
    return () => {
      box.removeEventListener('scroll', measure);
      resized.disconnect();
      view.current = null;
    };
  }, [empty]);

  // A new list starts at the top.
  useLayoutEffect(() => {
    const box = scroller.current;
    if (!box || !view.current || view.current.scrollTop === 0) return;
    view.current = { ...view.current, scrollTop: 0 };
    box.scrollTop = 0;
  }, [listKey]);

  // The same list with notes added or gone keeps its place.
  useLayoutEffect(() => setRange((prev) => widen(prev, rangeIn(view.current, notes.length))), [notes]);

  // A note opened from elsewhere (a link, a search) is brought into view.
  useLayoutEffect(() => {
    const box = scroller.current;
    if (!box || !activeId) return;
    const at = notes.findIndex((n) => n.id === activeId);
    if (at < 0) return;
    const row = NOTE_ROW_HEIGHT;
    const top = at * row;
    const { scrollTop, height } = view.current ?? { scrollTop: box.scrollTop, height: box.clientHeight };
    if (top >= scrollTop && top + row <= scrollTop + height) return;
    const to = Math.max(0, top - row);
    box.scrollTop = to;
    // known before its scroll event comes, so a list shown meanwhile still goes back to the top
    if (view.current) view.current = { ...view.current, scrollTop: to };
  }, [activeId, notes]);

  if (shownKey !== listKey) {
    setShownKey(listKey);
    setFocused(0);
    setEntrance((n) => n + 1);
    setRange(rangeIn(view.current && { ...view.current, scrollTop: 0 }, notes.length));
    // drawn again at once with the new state: rows made now would be thrown away
    return null;
  }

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
      <ul className={`note-rows${entrance % 2 ? ' replay' : ''}`} style={{ '--rows': notes.length } as CSSProperties} aria-label={t('sidebar.nav.knowledge')} onKeyDown={onKeyDown}>
        {[...shown]
          .sort((a, b) => a - b)
          .map((i) => {
            const note = notes[i];
            return (
              <NoteRow
                key={i}
                note={note}
                title={note.title}
                excerpt={note.excerpt}
                tags={note.tags}
                source={note.source}
                favorite={note.favorite}
                row={i}
                count={notes.length}
                project={projectMap.get(note.projectId)}
                active={note.id === activeId}
                appear={i < appearing}
                belowFirstScreen={i >= firstScreen}
                date={relativeDate(note.createdAt, locale, now)}
                locale={locale}
                texts={texts}
                onOpen={onOpen}
                onFocusRow={setFocused}
              />
            );
          })}
      </ul>
    </div>
  );
}

// The note is edited in place (its panel sets the title, tags, favourite), so
// what the row shows of it comes as props of its own: the memo sees a change.
interface NoteRowProps {
  note: Note;
  title: string;
  excerpt: string;
  tags: readonly string[];
  source: Note['source'];
  favorite: boolean;
  row: number;
  count: number;
  project: Project | undefined;
  active: boolean;
  appear: boolean;
  /** Out of sight whenever a list is shown: its layout waits until it is scrolled near. */
  belowFirstScreen: boolean;
  date: string;
  locale: Locale;
  texts: RowTexts;
  onOpen: (note: Note) => void;
  onFocusRow: (row: number) => void;
}

// Memoised: a scroll, a focus or an opened note re-renders the list, and only
// the rows whose props changed are redone.
const NoteRow = memo(function NoteRow({ note, title, excerpt, tags, source, favorite, row, count, project, active, appear, belowFirstScreen, date, texts, onOpen, onFocusRow }: NoteRowProps) {
  return (
    <li data-row={row} style={{ '--row': row, contentVisibility: belowFirstScreen ? 'auto' : undefined } as CSSProperties} aria-posinset={row + 1} aria-setsize={count}>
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
        <span className="note-card-title">{title || texts.untitled}</span>
        <span className="note-card-excerpt">{excerpt}</span>
        <span className="note-card-foot">
          {tags.slice(0, 3).map((tag, k) => (
            <span className="note-tag" key={k}>
              {tag}
            </span>
          ))}
          <span className="spacer" />
          <span className="note-card-source">
            {SOURCE_ICONS.get(source)}
            {texts.source(source)}
          </span>
          {favorite && texts.star}
          <span className="note-card-date">
            {CLOCK_ICON}
            {date}
          </span>
        </span>
      </button>
    </li>
  );
});
