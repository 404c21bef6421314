import { ReviewScreen } from './ReviewScreen';
import { StatsView } from './StatsView';
import { useReviewView } from './ReviewViewSwitch';

/** /review: the session, or with ?view=stats its statistics. */
export function ReviewRoute() {
  return useReviewView() === 'stats' ? <StatsView /> : <ReviewScreen />;
}
