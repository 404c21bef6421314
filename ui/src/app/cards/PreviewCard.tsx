import { Archive, ArchiveRestore, ExternalLink, Trash2 } from 'lucide-react';
import { memo, useState } from 'react';
import { Link } from 'react-router';
import { trIn, type Locale, type LocaleKey } from '../../lib/i18n';
import type { ReviewCard } from '../../lib/store/types';
import { difficultyColor } from './flow-data';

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
 * renders once, with no hook of its own to catch up after mounting.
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
  const [expanded, setExpanded] = useState(false);
  const archived = card.archived === true;
  const difficulty = Object.hasOwn(DIFFICULTY_KEYS, card.difficulty) ? (card.difficulty as keyof typeof DIFFICULTY_KEYS) : 'medium';
  const typeLabel = t(card.type === 'article' ? 'knowledge.typeReading' : 'knowledge.typeQuestion');
  // The buttons and the link act on their own, without opening the tile.
  const stop = (e: { stopPropagation: () => void }) => e.stopPropagation();
  return (
    <article
      className={`preview-card difficulty-${card.difficulty}${archived ? ' archived' : ''}${expanded ? ' expanded' : ''}${appearDelay !== null ? ' appear' : ''}`}
      style={appearDelay !== null ? { animationDelay: `${appearDelay}ms` } : undefined}
      data-card-id={card.id}
      onClick={() => setExpanded((x) => !x)}
    >
      <div className="preview-card-head">
        <span className="preview-card-type">{typeLabel}</span>
        {archived && <span className="preview-card-badge archived-badge">{t('search.archived')}</span>}
      </div>
      <h3 className="preview-card-question">{card.question}</h3>
      <p className="preview-card-answer">{card.answer}</p>
      <footer className="preview-card-foot">
        <span className="preview-card-difficulty">
          <span className="preview-card-dot" style={{ background: difficultyColor(difficulty) }} aria-hidden="true" />
          {t(DIFFICULTY_KEYS[difficulty])}
        </span>
        <span className="spacer" />
        {card.noteId ? (
          <Link className="preview-card-link" to={noteLink(card.noteId)} onClick={stop}>
            {t('cards.viewNote')}
            <ExternalLink size={12} aria-hidden="true" />
          </Link>
        ) : (
          <span className="preview-card-badge">{t('search.independentCard')}</span>
        )}
      </footer>
      <div className="preview-card-actions" onClick={stop}>
        {archived ? (
          <>
            <button type="button" className="btn btn-ghost btn-sm" title={t('cards.restoreHint')} onClick={() => onRestore(card)}>
              <ArchiveRestore size={14} aria-hidden="true" />
              {t('cards.restoreReview')}
            </button>
            <button type="button" className="btn btn-danger btn-sm preview-card-delete" title={t('cards.deleteForeverHint')} onClick={() => onDelete(card)}>
              <Trash2 size={14} aria-hidden="true" />
              {t('common.delete')}
            </button>
          </>
        ) : (
          <button type="button" className="btn btn-ghost btn-sm" title={t('cards.archiveHint')} onClick={() => onArchive(card)}>
            <Archive size={14} aria-hidden="true" />
            {t('cards.archiveBtn')}
          </button>
        )}
      </div>
    </article>
  );
});
