import { BookOpen, Brain, FileText, FolderOpen, HelpCircle, Inbox, LayoutGrid, Layers, Search } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type RefObject } from 'react';
import { useNavigate } from 'react-router';
import { useLocale, type LocaleKey } from '../lib/i18n';
import { DB, projectMap } from '../lib/store/db';
import { useOverlayDismiss } from './useOverlayDismiss';
import { resultTarget, searchCollection, type GroupResults, type SearchGroup } from './search';
import './search-palette.css';

export const OPEN_SEARCH_EVENT = 'open-search-palette';
export const SEARCH_DEBOUNCE_MS = 200;

export function openSearchPalette(): void {
  window.dispatchEvent(new Event(OPEN_SEARCH_EVENT));
}

const GROUP_LABEL: Record<SearchGroup, LocaleKey> = {
  notes: 'search.groupNotes',
  projects: 'search.groupProjects',
  cards: 'search.groupCards',
};
const GROUP_ICON = { notes: FileText, projects: FolderOpen, cards: Layers } as const;

const JUMPS = [
  { key: 'inbox', path: '/', icon: Inbox, desc: 'search.jump.inboxDesc' },
  { key: 'knowledge', path: '/knowledge', icon: BookOpen, desc: 'search.jump.knowledgeDesc' },
  { key: 'cards', path: '/cards', icon: LayoutGrid, desc: 'search.jump.cardsDesc' },
  { key: 'review', path: '/review', icon: Brain, desc: 'search.jump.reviewDesc' },
] as const;

// Arrow keys walk the focus through the input and the result buttons; Enter
// then opens the focused result like a click.
function moveFocus(e: KeyboardEvent) {
  const box = document.querySelector('.search-palette-box');
  if (!box) return;
  const stops = [...box.querySelectorAll<HTMLElement>('input, .search-item')];
  const at = stops.indexOf(document.activeElement as HTMLElement);
  if (stops.length === 0) return;
  e.preventDefault();
  const next = e.key === 'ArrowDown' ? (at + 1) % stops.length : (at - 1 + stops.length) % stops.length;
  stops[next].focus();
  stops[next].scrollIntoView({ block: 'nearest' });
}

/** Global search over the collection; mounted once by the frame. */
export function SearchPalette() {
  const { t } = useLocale();
  const navigate = useNavigate();
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<GroupResults[]>([]);
  // The query the shown results answer; until the debounced search runs for a
  // new query, the previous results stay rather than flashing "no results".
  const [resultsFor, setResultsFor] = useState('');
  const input = useRef<HTMLInputElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const returnFocus = useRef<Element | null>(null);

  const close = useCallback(() => {
    setOpen(false);
    setQuery('');
    setResults([]);
    setResultsFor('');
  }, []);

  useEffect(() => {
    const onOpen = () => setOpen(true);
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === 'k') {
        e.preventDefault();
        setOpen((was) => {
          if (was) {
            setQuery('');
            setResults([]);
            setResultsFor('');
          }
          return !was;
        });
      }
    };
    window.addEventListener(OPEN_SEARCH_EVENT, onOpen);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener(OPEN_SEARCH_EVENT, onOpen);
      window.removeEventListener('keydown', onKey);
    };
  }, []);

  useLayoutEffect(() => {
    if (!open) return;
    returnFocus.current = document.activeElement;
    // Focus at once: keys typed right after Ctrl+K belong in the query.
    input.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close();
      else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') moveFocus(e);
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      const prev = returnFocus.current;
      if (prev instanceof HTMLElement && prev.isConnected) prev.focus();
    };
  }, [open, close]);

  useEffect(() => {
    if (!open) return;
    if (!query.trim()) {
      setResults([]);
      setResultsFor('');
      return;
    }
    const timer = setTimeout(() => {
      setResults(searchCollection(query, DB, projectMap));
      setResultsFor(query);
    }, SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [query, open]);

  const overlay = useOverlayDismiss(close);
  if (!open) return null;

  const go = (target: string) => {
    close();
    navigate(target);
  };
  const empty = !query.trim();

  return (
    <div className="search-palette open" {...overlay}>
      <div className="search-palette-box" role="dialog" aria-modal="true" aria-label={t('common.search')}>
        <div className="search-palette-input">
          <Search size={18} aria-hidden="true" />
          <input
            ref={input}
            type="text"
            value={query}
            placeholder={t('search.placeholder')}
            aria-label={t('search.placeholder')}
            onChange={(e) => setQuery(e.target.value)}
            spellCheck={false}
            autoComplete="off"
          />
          <kbd className="search-palette-kbd">Esc</kbd>
        </div>
        <div className="search-palette-body" ref={body} data-results-for={resultsFor}>
          {empty ? (
            <section className="search-group">
              <h3 className="search-group-title">{t('search.quickJump')}</h3>
              <ul className="search-list">
                {JUMPS.map(({ key, path, icon: Icon, desc }) => (
                  <li key={key}>
                    <button type="button" className="search-item" onClick={() => go(path)}>
                      <span className="search-item-icon">
                        <Icon size={16} aria-hidden="true" />
                      </span>
                      <span className="search-item-text">
                        <span className="search-item-title">{t(`sidebar.nav.${key}`)}</span>
                        <span className="search-item-desc">{t(desc)}</span>
                      </span>
                    </button>
                  </li>
                ))}
              </ul>
              <p className="search-tip">{t('search.tip')}</p>
            </section>
          ) : results.length === 0 && !resultsFor ? null : results.length === 0 ? (
            <div className="search-empty">
              <HelpCircle size={28} aria-hidden="true" />
              <div className="search-empty-title">{t('search.emptyTitle')}</div>
              <div className="search-empty-desc">{t('search.emptyDesc')}</div>
            </div>
          ) : (
            <ResultGroups key={resultsFor} groups={results} scroller={body} onChoose={go} />
          )}
        </div>
      </div>
    </div>
  );
}

// Rows are laid out at fixed heights (search-palette.css) and only those
// within this distance of the visible part are rendered, so a long result
// list costs what a short one does.
const OVERSCAN_PX = 400;
const INITIAL_ROWS = 20;

type Range = readonly [first: number, end: number];

const rowCount = (ranges: readonly Range[]) => ranges.reduce((n, [first, end]) => n + end - first, 0);
/** Whether `a` renders every row of `b`, and not many more. */
const covers = (a: readonly Range[], b: readonly Range[]) =>
  a.length === b.length && a.every((r, i) => r[0] <= b[i][0] && r[1] >= b[i][1]) && rowCount(a) <= rowCount(b) + INITIAL_ROWS;

function ResultGroups({ groups, scroller, onChoose }: { groups: GroupResults[]; scroller: RefObject<HTMLDivElement | null>; onChoose: (target: string) => void }) {
  const { t } = useLocale();
  // Position of each group's first result among all results.
  const starts = useMemo(() => {
    let before = 0;
    return groups.map(({ count }) => (before += count) - count);
  }, [groups]);
  const total = groups.reduce((n, { count }) => n + count, 0);
  const lists = useRef<Array<HTMLUListElement | null>>([]);
  // Until measured, the first rows of the list: as many as a palette shows
  // with its margin, so a query usually renders once.
  const [ranges, setRanges] = useState<readonly Range[]>(() => {
    let left = INITIAL_ROWS;
    return groups.map(({ count }): Range => {
      const rows = Math.min(count, left);
      left -= rows;
      return [0, rows];
    });
  });
  // The focused row, its neighbours and both ends of the list stay rendered
  // wherever the list is scrolled, so Tab and the arrow keys step to the very
  // next result and wrap around from the input.
  const [focused, setFocused] = useState(0);

  useLayoutEffect(() => {
    const box = scroller.current;
    if (!box) return;
    const measure = () => {
      const row = parseFloat(getComputedStyle(box).getPropertyValue('--search-row-height'));
      if (!(row > 0)) return;
      const low = box.scrollTop - OVERSCAN_PX;
      const high = box.scrollTop + box.clientHeight + OVERSCAN_PX;
      const next = groups.map(({ count }, i): Range => {
        const top = lists.current[i]?.offsetTop ?? 0;
        const clamp = (n: number) => Math.min(count, Math.max(0, n));
        return [clamp(Math.floor((low - top) / row)), clamp(Math.ceil((high - top) / row))];
      });
      // Rows already rendered that cover the view are kept: no render for nothing.
      setRanges((prev) => (covers(prev, next) ? prev : next));
    };
    measure();
    box.addEventListener('scroll', measure, { passive: true });
    const resized = new ResizeObserver(measure);
    resized.observe(box);
    return () => {
      box.removeEventListener('scroll', measure);
      resized.disconnect();
    };
  }, [groups, scroller]);

  const pinned = [0, focused - 1, focused, focused + 1, total - 1];
  return (
    <>
      {groups.map(({ group, count, at }, gi) => {
        const start = starts[gi];
        const [first, end] = ranges[gi] ?? [0, 0];
        const shown = new Set<number>();
        for (let i = first; i < end; i++) shown.add(i);
        for (const p of pinned) if (p >= start && p < start + count) shown.add(p - start);
        const Icon = GROUP_ICON[group];
        return (
          <section className="search-group" key={group} data-group={group}>
            <h3 className="search-group-title">{`${t(GROUP_LABEL[group])} (${count})`}</h3>
            <ul
              className="search-list search-list-windowed"
              ref={(el) => {
                lists.current[gi] = el;
              }}
              style={{ '--rows': count } as CSSProperties}
            >
              {[...shown]
                .sort((a, b) => a - b)
                .map((i) => {
                  const r = at(i);
                  return (
                    <li key={r.id} style={{ '--row': i } as CSSProperties} aria-posinset={i + 1} aria-setsize={count}>
                      <button type="button" className="search-item" onClick={() => onChoose(resultTarget(r))} onFocus={() => setFocused(start + i)}>
                        <span className="search-item-icon">
                          <Icon size={16} aria-hidden="true" />
                        </span>
                        <span className="search-item-text">
                          <span className="search-item-title">{r.title}</span>
                          {r.description && <span className="search-item-desc">{r.description}</span>}
                        </span>
                      </button>
                    </li>
                  );
                })}
            </ul>
          </section>
        );
      })}
    </>
  );
}
