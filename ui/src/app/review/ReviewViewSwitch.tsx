import { BarChart3, Layers } from 'lucide-react';
import { useSearchParams } from 'react-router';
import { useLocale } from '../../lib/i18n';

/** The review route shows either the session or its statistics (?view=stats). */
export const STATS_VIEW = 'stats';

export function useReviewView(): 'review' | 'stats' {
  const [params] = useSearchParams();
  return params.get('view') === STATS_VIEW ? 'stats' : 'review';
}

export function ReviewViewSwitch() {
  const { t } = useLocale();
  const view = useReviewView();
  const [, setParams] = useSearchParams();
  const show = (next: 'review' | 'stats') => setParams(next === 'stats' ? { view: STATS_VIEW } : {});
  return (
    <div className="review-view-switch" role="tablist" aria-label={t('review.title')}>
      <button type="button" role="tab" aria-selected={view === 'review'} className={view === 'review' ? 'active' : ''} onClick={() => show('review')}>
        <Layers size={14} aria-hidden="true" />
        {t('review.viewReview')}
      </button>
      <button type="button" role="tab" aria-selected={view === 'stats'} className={view === 'stats' ? 'active' : ''} onClick={() => show('stats')}>
        <BarChart3 size={14} aria-hidden="true" />
        {t('review.viewStats')}
      </button>
    </div>
  );
}
