import { memo, useState } from 'react';
import { Link } from 'react-router';
import { trIn, type Locale, type LocaleKey } from '../../lib/i18n';
import type { ReviewCard } from '../../lib/store/types';
import { TileIcon } from './TileIcon';
import { useRestart } from './useRestart';

export interface PreviewCardActions {
  onArchive: (card: ReviewCard) => void;
  onRestore: (card: ReviewCard) => void;
  onDelete: (card: ReviewCard) => void;
}

const DIFFICULTY_KEYS = { easy: 'difficulty.easy', medium: 'difficulty.medium', hard: 'difficulty.hard' } as const;

export const noteLink = (noteId: string) => '/knowledge?note=' + encodeURIComponent(noteId);

/**
 * One card of the manage list; a click shows the whole answer. The list hands
 * down the language, read once for all its tiles: a tile drawn by a change
 * renders once, with no hook of its own to catch up after mounting. A tile
 * stays in its place in the list when a change hands it another card, so
 * what it keeps of its own (the open answer, its appearance) is tied to the card.
 */
export const PreviewCard = memo(function PreviewCard({
  card,
  appearDelay = null,
  locale,
  onArchive,
  onRestore,
  onDelete,
}: {
  card: ReviewCard;
  /** Milliseconds before the tile appears; null: no appearance. */
  appearDelay?: number | null;
  locale: Locale;
} & PreviewCardActions) {
  const t = (key: LocaleKey) => trIn(locale, key);
  const [expandedId, setExpandedId] = useState<string | null>(null);
  // handed another card, the tile starts closed, and stays so should the first come back
  if (expandedId !== null && expandedId !== card.id) setExpandedId(null);
  const expanded = expandedId === card.id;
  const appear = useRestart(card.id);
  const archived = card.archived === true;
  const difficulty = Object.hasOwn(DIFFICULTY_KEYS, card.difficulty) ? (card.difficulty as keyof typeof DIFFICULTY_KEYS) : 'medium';
  const typeLabel = t(card.type === 'article' ? 'knowledge.typeReading' : 'knowledge.typeQuestion');
  // The buttons and the link act on their own, without opening the tile.
  const stop = (e: { stopPropagation: () => void }) => e.stopPropagation();
  return (
    <article
      className={`preview-card difficulty-${card.difficulty}${archived ? ' archived' : ''}${expanded ? ' expanded' : ''}${appearDelay !== null ? ' appear' : ''}`}
      style={appearDelay !== null ? { animationDelay: `${appearDelay}ms` } : undefined}
      data-appear={appear}
      data-card-id={card.id}
      onClick={() => setExpandedId(expanded ? null : card.id)}
    >
      <div className="preview-card-head">
        <span className="preview-card-type">{typeLabel}</span>
        {archived && <span className="preview-card-badge archived-badge">{t('search.archived')}</span>}
      </div>
      <h3 className="preview-card-question">{card.question}</h3>
      <p className="preview-card-answer">{card.answer}</p>
      <footer className="preview-card-foot">
        <span className="preview-card-difficulty">{t(DIFFICULTY_KEYS[difficulty])}</span>
        {card.noteId ? (
          <Link className="preview-card-link" to={noteLink(card.noteId)} onClick={stop}>
            {t('cards.viewNote')}
            <TileIcon name="noteLink" />
          </Link>
        ) : (
          <span className="preview-card-badge">{t('search.independentCard')}</span>
        )}
      </footer>
      <div className="preview-card-actions" onClick={stop}>
        {archived ? (
          <>
            <button type="button" className="btn btn-ghost btn-sm" title={t('cards.restoreHint')} onClick={() => onRestore(card)}>
              <TileIcon name="restore" />
              {t('cards.restoreReview')}
            </button>
            <button type="button" className="btn btn-danger btn-sm preview-card-delete" title={t('cards.deleteForeverHint')} onClick={() => onDelete(card)}>
              <TileIcon name="trash" />
              {t('common.delete')}
            </button>
          </>
        ) : (
          <button type="button" className="btn btn-ghost btn-sm" title={t('cards.archiveHint')} onClick={() => onArchive(card)}>
            <TileIcon name="archive" />
            {t('cards.archiveBtn')}
          </button>
        )}
      </div>
    </article>
  );
});
