import { Archive, ChevronLeft, ChevronRight, Maximize2, PartyPopper, X } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { Toast } from '../../components/Toast';
import { useNotify } from '../../components/useNotify';
import { useLocale } from '../../lib/i18n';
import { DB, persistDBAfterPaint } from '../../lib/store/db';
import { archiveCard } from '../../lib/store/operations';
import { applyRating, type RatingUndo, UndoStack, undoRating } from '../../lib/store/review-log';
import type { ReviewCard, ReviewRating } from '../../lib/store/types';
import { PageTopbar } from '../frame/PageTopbar';
import { FlipCard } from './FlipCard';
import { GradeButtons, RATINGS } from './GradeButtons';
import { ReviewViewSwitch } from './ReviewViewSwitch';
import { ALL, clampIndex, etaMinutes, indexAfterArchive, indexAfterRating, ReviewIndex, shortTitle } from './queue';
import './review.css';
import './stats.css';

export const ADVANCE_MS = 200;

/**
 * Writes a rating into the card and saves the collection once the screen has
 * shown the press: the save of a large collection then runs during the wait
 * before the next card instead of before the pressed button is drawn.
 */
export function rateCard(card: ReviewCard, rating: ReviewRating, now: number = Date.now(), durationMs?: number): RatingUndo {
  const undo = applyRating(DB.reviewLog, card, rating, now, durationMs);
  persistDBAfterPaint([card]);
  return undo;
}

/** Ctrl+Z, or Cmd+Z on a Mac keyboard. */
function isUndoKey(e: KeyboardEvent): boolean {
  return (e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'z';
}

// Keys typed into a field belong to the field.
function isTyping(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || !el.tagName) return false;
  return el.isContentEditable || el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT';
}

export function ReviewScreen() {
  const { t } = useLocale();
  const [version, setVersion] = useState(0);
  const [filter, setFilter] = useState<string>(ALL);
  const [storedIndex, setIndex] = useState(0);
  const [flipped, setFlipped] = useState(false);
  const [reviewed, setReviewed] = useState<ReadonlySet<string>>(() => new Set());
  const [focusMode, setFocusMode] = useState(false);
  const [archiveOpen, setArchiveOpen] = useState(false);
  const { toast, notify, notifyWithAction } = useNotify();
  const advance = useRef<ReturnType<typeof setTimeout> | null>(null);
  // shown as aria-busy while the rated card waits for its 200 ms advance
  const [advancing, setAdvancing] = useState(false);
  // the ratings of this visit that can be taken back; gone with the screen
  const [undoStack] = useState(() => new UndoStack());
  const undoRef = useRef<() => void>(() => {});
  // when the card now shown appeared, for the time spent on it
  const shownAt = useRef({ id: '', at: 0 });

  // Updated in place by ratings, archives and tab changes; `version` re-renders.
  const [reviewIndex] = useState(() => new ReviewIndex(DB, Date.now()));
  const lists = useMemo(() => reviewIndex.lists(filter), [reviewIndex, filter, version]); // eslint-disable-line react-hooks/exhaustive-deps
  const tabs = useMemo(
    () => DB.projects.map((p) => ({ id: p.id, name: p.name, color: p.color, count: reviewIndex.count(p.id) })),
    [reviewIndex, lists], // eslint-disable-line react-hooks/exhaustive-deps -- counts follow each new list
  );

  const { queue } = lists;
  // A rating rebuilds the queue at once but moves the index only 200 ms later;
  // held inside the shorter queue meanwhile, rating the last card never
  // flashes the empty state while cards remain.
  const index = clampIndex(storedIndex, queue.length);
  const card: ReviewCard | undefined = queue[index];
  if (card && shownAt.current.id !== card.id) shownAt.current = { id: card.id, at: Date.now() };

  const cancelAdvance = () => {
    if (advance.current !== null) clearTimeout(advance.current);
    advance.current = null;
    setAdvancing(false);
  };
  useEffect(() => cancelAdvance, []);

  const rate = useCallback(
    (rating: ReviewRating) => {
      // One rating per shown card: a second key press inside the 200 ms would
      // rate a card the user has not seen yet.
      if (!card || advance.current !== null) return;
      const now = Date.now();
      const shown = shownAt.current.id === card.id ? now - shownAt.current.at : undefined;
      undoStack.push(rateCard(card, rating, now, shown));
      reviewIndex.update(now, card);
      const next = indexAfterRating(card.id, index, reviewIndex.lists(filter).queue);
      setReviewed((s) => new Set(s).add(card.id));
      setVersion((v) => v + 1);
      setAdvancing(true);
      advance.current = setTimeout(() => {
        advance.current = null;
        setAdvancing(false);
        setFlipped(false);
        setIndex(next);
      }, ADVANCE_MS);
      const label = t(RATINGS.find((r) => r.rating === rating)!.label);
      notifyWithAction(t('review.ratedToast', { rating: label }), { label: t('common.undo'), onClick: () => undoRef.current() });
    },
    [card, filter, index, reviewIndex, undoStack, notifyWithAction, t],
  );

  /** Takes the newest rating of the visit back and shows its card again. */
  const undo = () => {
    const last = undoStack.pop();
    if (!last) return;
    cancelAdvance();
    undoRating(DB.reviewLog, last);
    persistDBAfterPaint([last.card]);
    const now = Date.now();
    reviewIndex.update(now, last.card);
    const at = reviewIndex.lists(filter).queue.indexOf(last.card);
    setReviewed((s) => {
      // still rated in this visit when an earlier rating of it stands
      if (undoStack.has(last.card.id)) return s;
      const n = new Set(s);
      n.delete(last.card.id);
      return n;
    });
    setVersion((v) => v + 1);
    setFlipped(false);
    if (at >= 0) setIndex(at);
    shownAt.current = { id: last.card.id, at: now };
    notify(t('review.undone'), 'success');
  };
  undoRef.current = undo;

  const go = useCallback(
    (delta: number) => {
      cancelAdvance();
      setFlipped(false);
      setIndex(clampIndex(index + delta, queue.length));
    },
    [index, queue.length],
  );

  const chooseTab = (id: string) => {
    cancelAdvance();
    if (id !== filter) reviewIndex.update(Date.now());
    setFilter(id);
    setIndex(0);
    setFlipped(false);
    setReviewed(new Set());
  };

  const confirmArchive = () => {
    if (!card) return setArchiveOpen(false);
    cancelAdvance();
    archiveCard(card.id);
    reviewIndex.update(Date.now(), card);
    setReviewed((s) => {
      const n = new Set(s);
      n.delete(card.id);
      return n;
    });
    setVersion((v) => v + 1);
    setFlipped(false);
    setIndex(indexAfterArchive(index, queue.length));
    setArchiveOpen(false);
    notify(t('review.archivedToast', { title: shortTitle(card.question, 12, false) }), 'success');
  };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (archiveOpen || e.defaultPrevented || isTyping(e.target)) return;
      // Another layer (the search palette, a dialog) is open above the screen.
      if (document.querySelector('.search-palette, .confirm-dialog')) return;
      if (isUndoKey(e)) {
        e.preventDefault();
        undoRef.current();
        return;
      }
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      if (e.key === 'Escape') {
        if (focusMode) setFocusMode(false);
        return;
      }
      if (e.key === 'ArrowRight') go(1);
      else if (e.key === 'ArrowLeft') go(-1);
      else if (e.key === ' ') {
        e.preventDefault();
        if (card?.type === 'question') setFlipped((f) => !f);
      } else {
        const r = RATINGS.find((x) => x.key === e.key);
        if (!r) return;
        rate(r.rating);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [archiveOpen, focusMode, go, card, rate]);

  const tabsRow = (
    <div className="cards-tabs" role="tablist" aria-label={t('common.project')}>
      <button type="button" role="tab" aria-selected={filter === ALL} className={`cards-tab${filter === ALL ? ' active' : ''}`} onClick={() => chooseTab(ALL)}>
        {t('knowledge.tabAll')}
        <span className="cards-tab-count">{lists.unarchived.length}</span>
      </button>
      {tabs.map((tab) => (
        <button
          key={tab.id}
          type="button"
          role="tab"
          aria-selected={filter === tab.id}
          className={`cards-tab${filter === tab.id ? ' active' : ''}`}
          onClick={() => chooseTab(tab.id)}
        >
          <span className="cards-tab-dot" style={{ background: tab.color }} aria-hidden="true" />
          {tab.name}
          <span className="cards-tab-count">{tab.count}</span>
        </button>
      ))}
    </div>
  );

  if (!card) {
    const [title, desc] =
      lists.unarchived.length === 0
        ? [t('cards.emptyTitle'), t('cards.emptySub')]
        : filter !== ALL
          ? [t('review.emptyFiltered'), t('review.emptyFilteredDesc')]
          : [t('review.allDone'), null];
    return (
      <>
        <PageTopbar title={t('review.title')} />
        <div className="page-content review-page">
          <ReviewViewSwitch />
          {tabsRow}
          <div className="review-empty">
            <span className="review-empty-icon" aria-hidden="true">
              <PartyPopper size={28} />
            </span>
            <h2 className="review-empty-title">{title}</h2>
            {desc && <p className="review-empty-desc">{desc}</p>}
          </div>
        </div>
        <Toast message={toast.message} tone={toast.tone} action={toast.action} />
      </>
    );
  }

  const done = reviewed.size;
  const total = queue.length;
  const percent = total ? Math.min(100, (done / total) * 100) : 0;
  const flip = () => setFlipped((f) => !f);
  const archiveTitle = shortTitle(card.question, 24, true);

  return (
    <>
      <PageTopbar title={t('review.title')}>
        <button type="button" className="btn btn-primary btn-sm" onClick={() => setFocusMode(true)}>
          <Maximize2 size={14} aria-hidden="true" />
          {t('review.focusMode')}
        </button>
      </PageTopbar>
      <div className="page-content review-page">
        <ReviewViewSwitch />
        {tabsRow}
        <div className="review-content" aria-busy={advancing}>
          <div className="review-progress">
            <div className="review-progress-meta">
              <span className="review-progress-count">
                {done} / {total}
              </span>
              <span className="review-eta">{t('review.etaMinutes', { n: etaMinutes(total, done) })}</span>
            </div>
            <div className="review-progress-bar" role="progressbar" aria-valuemin={0} aria-valuemax={total} aria-valuenow={Math.min(done, total)}>
              <div className="review-progress-fill" style={{ width: `${percent}%` }} />
            </div>
          </div>
          <NavRow index={index} total={total} onPrev={() => go(-1)} onNext={() => go(1)} />
          <FlipCard card={card} flipped={flipped} onFlip={flip} />
          <div className="review-actions">
            <p className="review-hint">{card.type === 'question' ? t('review.hintQuestion') : t('review.hintReading')}</p>
            <GradeButtons card={card} onRate={rate} />
            <button type="button" className="btn btn-ghost btn-sm review-archive" onClick={() => setArchiveOpen(true)}>
              <Archive size={14} aria-hidden="true" />
              {t('review.archiveThisCard')}
            </button>
          </div>
        </div>
      </div>

      {focusMode && (
        <div className="review-focus" role="dialog" aria-modal="true" aria-label={t('review.focusMode')}>
          <div className="review-focus-top">
            <span className="review-focus-count">
              {index + 1} / {total}
            </span>
            <button type="button" className="btn btn-ghost btn-sm" onClick={() => setFocusMode(false)} autoFocus>
              <X size={14} aria-hidden="true" />
              {t('review.exitFocus')} (Esc)
            </button>
          </div>
          <div className="review-focus-body">
            <FlipCard card={card} flipped={flipped} onFlip={flip} showSource={false} />
            <GradeButtons card={card} onRate={rate} />
            <div className="review-focus-nav">
              <button type="button" className="btn btn-ghost btn-sm" disabled={index === 0} onClick={() => go(-1)}>
                <ChevronLeft size={14} aria-hidden="true" />
                {t('review.prev')}
              </button>
              <button type="button" className="btn btn-ghost btn-sm" onClick={() => setArchiveOpen(true)}>
                <Archive size={14} aria-hidden="true" />
                {t('review.archiveThisCardShort')}
              </button>
              <button type="button" className="btn btn-ghost btn-sm" disabled={index >= total - 1} onClick={() => go(1)}>
                {t('review.next')}
                <ChevronRight size={14} aria-hidden="true" />
              </button>
            </div>
          </div>
        </div>
      )}

      <ConfirmDialog
        open={archiveOpen}
        danger
        title={t('cards.archiveTitle')}
        message={t('review.archiveMessage', { title: archiveTitle })}
        confirmText={t('cards.confirmArchive')}
        cancelText={t('common.cancel')}
        onConfirm={confirmArchive}
        onCancel={() => setArchiveOpen(false)}
      />
      <Toast message={toast.message} tone={toast.tone} action={toast.action} />
    </>
  );
}

function NavRow({ index, total, onPrev, onNext }: { index: number; total: number; onPrev: () => void; onNext: () => void }) {
  const { t } = useLocale();
  return (
    <div className="review-nav">
      <button type="button" className="btn btn-ghost btn-sm review-nav-btn" disabled={index === 0} onClick={onPrev}>
        <ChevronLeft size={14} aria-hidden="true" />
        {t('review.prev')}
      </button>
      <span className="review-nav-count">{t('review.navCount', { cur: index + 1, total })}</span>
      <button type="button" className="btn btn-ghost btn-sm review-nav-btn" disabled={index >= total - 1} onClick={onNext}>
        {t('review.next')}
        <ChevronRight size={14} aria-hidden="true" />
      </button>
    </div>
  );
}
