import { useRef, type MouseEvent, type PointerEvent } from 'react';

/**
 * Handlers for an overlay: a click that both started and ended on the overlay
 * itself (not inside the box) dismisses. A text selection dragged out of the
 * box does not.
 */
export function useOverlayDismiss(onDismiss: () => void) {
  const pressedOnOverlay = useRef(false);
  return {
    onPointerDown: (e: PointerEvent<HTMLElement>) => {
      pressedOnOverlay.current = e.target === e.currentTarget;
    },
    onClick: (e: MouseEvent<HTMLElement>) => {
      if (e.target === e.currentTarget && pressedOnOverlay.current) onDismiss();
      pressedOnOverlay.current = false;
    },
  };
}
