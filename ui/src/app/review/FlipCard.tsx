import { BookOpen, Eye, EyeOff, HelpCircle } from 'lucide-react';
import { useLocale } from '../../lib/i18n';
import { projectMap } from '../../lib/store/db';
import { getCardProjectId } from '../../lib/store/operations';
import type { ReviewCard } from '../../lib/store/types';

function TypeBadge({ card }: { card: ReviewCard }) {
  const { t } = useLocale();
  const question = card.type === 'question';
  return (
    <span className={`review-card-type ${card.type}`}>
      {question ? <HelpCircle size={13} aria-hidden="true" /> : <BookOpen size={13} aria-hidden="true" />}
      {question ? t('knowledge.typeQuestion') : t('knowledge.typeReading')}
    </span>
  );
}

function SourceLine({ card }: { card: ReviewCard }) {
  const { t } = useLocale();
  let source: string;
  if (card.noteId) source = card.noteTitle;
  else {
    const id = getCardProjectId(card);
    source = (id && projectMap.get(id)?.name) || t('cards.ungrouped');
  }
  return (
    <div className="review-card-source">
      <span>
        {t('review.sourceLabel')}: {source}
      </span>
      {!card.noteId && <span className="review-card-indep">{t('search.independentCard')}</span>}
    </div>
  );
}

interface FlipCardProps {
  card: ReviewCard;
  flipped: boolean;
  onFlip: () => void;
  /** Focus mode leaves the source line out. */
  showSource?: boolean;
}

export function FlipCard({ card, flipped, onFlip, showSource = true }: FlipCardProps) {
  const { t } = useLocale();
  if (card.type !== 'question') {
    return (
      <div className="flip-card static-card">
        <div className="flip-face">
          <div className="review-card-head">
            <TypeBadge card={card} />
          </div>
          {showSource && <SourceLine card={card} />}
          <div className="review-card-question">{card.question}</div>
          <div className="review-card-label">{t('review.contentLabel')}</div>
          <div className="review-card-answer">{card.answer}</div>
        </div>
      </div>
    );
  }
  return (
    <div
      className="flip-card"
      role="button"
      tabIndex={0}
      aria-pressed={flipped}
      aria-label={flipped ? t('review.flipBack') : t('review.flipToReveal')}
      onClick={onFlip}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          onFlip();
        }
      }}
    >
      <div className={`flip-card-inner${flipped ? ' flipped' : ''}`}>
        <div className="flip-face flip-front" aria-hidden={flipped}>
          <div className="review-card-head">
            <TypeBadge card={card} />
          </div>
          {showSource && <SourceLine card={card} />}
          <div className="review-card-question big">{card.question}</div>
          <div className="review-card-hint">
            <Eye size={14} aria-hidden="true" />
            {t('review.flipToReveal')}
          </div>
        </div>
        <div className="flip-face flip-back" aria-hidden={!flipped}>
          <div className="review-card-head">
            <TypeBadge card={card} />
          </div>
          {showSource && <SourceLine card={card} />}
          <div className="review-card-label">{t('knowledge.question')}</div>
          <div className="review-card-question">{card.question}</div>
          <div className="review-card-label">{t('knowledge.answer')}</div>
          <div className="review-card-answer">{card.answer}</div>
          <div className="review-card-hint">
            <EyeOff size={14} aria-hidden="true" />
            {t('review.flipBack')}
          </div>
        </div>
      </div>
    </div>
  );
}
