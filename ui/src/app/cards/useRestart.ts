import { useRef } from 'react';

/**
 * Which of the appearance's two names an element of the manage list plays: it
 * changes when the element is handed another card or group, so that an
 * appearance already played starts over for what is new, and stays while
 * that does, so that nothing replays. (A new name is what makes the browser
 * start an animation anew.)
 */
export function useRestart(id: string): 'a' | 'b' {
  const seen = useRef<{ id: string; again: 'a' | 'b' }>({ id, again: 'a' });
  if (seen.current.id !== id) seen.current = { id, again: seen.current.again === 'a' ? 'b' : 'a' };
  return seen.current.again;
}
