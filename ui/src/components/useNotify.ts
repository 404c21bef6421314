import { useCallback, useEffect, useRef, useState } from 'react';
import type { ToastAction, ToastTone } from './Toast';

export const TOAST_MS = 2000;
export const UNDO_TOAST_MS = 5000;

export interface ToastState {
  message: string;
  tone: ToastTone;
  action?: ToastAction;
}

/**
 * A page's toast. Every message owns the one timer, so a newer message
 * restarts it and an older message's timer can never clear a newer one.
 */
export function useNotify() {
  const [toast, setToast] = useState<ToastState>({ message: '', tone: 'info' });
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const show = useCallback((next: ToastState, ms: number) => {
    if (timer.current !== null) clearTimeout(timer.current);
    setToast(next);
    timer.current = setTimeout(() => {
      timer.current = null;
      setToast({ message: '', tone: 'info' });
    }, ms);
  }, []);

  const notify = useCallback((message: string, tone: ToastTone = 'info') => show({ message, tone }, TOAST_MS), [show]);

  /** A toast with an Undo (or other) action stays for 5000 ms. */
  const notifyWithAction = useCallback(
    (message: string, action: ToastAction, tone: ToastTone = 'info') => show({ message, tone, action }, UNDO_TOAST_MS),
    [show],
  );

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  return { toast, notify, notifyWithAction };
}
