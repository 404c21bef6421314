import { useEffect, useRef } from 'react';

/** Calls `handler` on Escape while `active`; each open layer listens for itself. */
export function useEscape(active: boolean, handler: (() => void) | undefined) {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    if (!active) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || !latest.current) return;
      latest.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active]);
}
