import { useLocale, type LocaleKey } from '../../lib/i18n';
import { formatIntervalLabel, scheduleCard } from '../../lib/store/schedule';
import type { ReviewCard, ReviewRating } from '../../lib/store/types';

export const RATINGS: readonly { rating: ReviewRating; key: string; label: LocaleKey; className: string }[] = [
  { rating: 'again', key: '1', label: 'review.rateAgain', className: 'btn-again' },
  { rating: 'hard', key: '2', label: 'review.rateHard', className: 'btn-hard' },
  { rating: 'good', key: '3', label: 'review.rateGood', className: 'btn-good' },
  { rating: 'easy', key: '4', label: 'review.rateEasy', className: 'btn-easy' },
];

/** The interval a rating would give this card now, as the label the user sees. */
export function previewInterval(card: ReviewCard, rating: ReviewRating): string {
  return formatIntervalLabel(scheduleCard(card.repetitions, card.easeFactor, card.intervalDays, rating, card.difficulty).intervalDays);
}

export function GradeButtons({ card, onRate }: { card: ReviewCard; onRate: (r: ReviewRating) => void }) {
  const { t } = useLocale();
  return (
    <div className="grade-buttons" role="group">
      {RATINGS.map(({ rating, key, label, className }) => {
        const interval = previewInterval(card, rating);
        return (
          <button
            key={rating}
            type="button"
            className={`grade-btn ${className}`}
            onClick={() => onRate(rating)}
            aria-keyshortcuts={key}
            aria-label={`${t(label)} · ${interval} (${key})`}
          >
            <span className="grade-label">{t(label)}</span>
            <span className="grade-interval">{interval}</span>
            <kbd className="grade-key" aria-hidden="true">
              {key}
            </kbd>
          </button>
        );
      })}
    </div>
  );
}
