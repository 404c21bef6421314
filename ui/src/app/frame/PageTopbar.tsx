import type { PointerEvent, ReactNode } from 'react';
import { isDesktopApp } from '../../lib/host/bridge';
import { hostWindow, WindowControls } from './WindowControls';

// Drag and double-click act on the bar itself and its heading only, so the
// page's buttons keep their clicks.
function onBarOrHeading(e: { target: EventTarget; currentTarget: EventTarget }): boolean {
  const el = e.target as HTMLElement;
  return e.target === e.currentTarget || el.classList?.contains('page-topbar-title') || el.classList?.contains('spacer');
}

export function PageTopbar({ title, children }: { title: string; children?: ReactNode }) {
  const host = isDesktopApp();
  const onPointerDown = (e: PointerEvent<HTMLElement>) => {
    if (host && e.button === 0 && e.detail < 2 && onBarOrHeading(e)) hostWindow('startDragging');
  };
  return (
    <header
      className="page-topbar"
      onPointerDown={host ? onPointerDown : undefined}
      onDoubleClick={host ? (e) => onBarOrHeading(e) && hostWindow('toggleMaximize') : undefined}
    >
      <h1 className="page-topbar-title">{title}</h1>
      <div className="spacer" />
      {children && <div className="page-topbar-actions">{children}</div>}
      <WindowControls />
    </header>
  );
}
