import { useEffect, useRef } from 'react';
import { initAnalytics } from './analytics';

/** Sends the page view once per document load; renders nothing. */
export function AnalyticsInit(): null {
  const sent = useRef(false);
  useEffect(() => {
    if (sent.current) return;
    sent.current = true;
    initAnalytics();
  }, []);
  return null;
}
