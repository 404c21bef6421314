import { Copy, Minus, Square, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { hostBridge, isDesktopApp } from '../../lib/host/bridge';
import { useLocale } from '../../lib/i18n';

/** Runs a host window operation; outside the host or on failure it does nothing. */
export function hostWindow(op: 'startDragging' | 'minimize' | 'toggleMaximize' | 'close'): void {
  try {
    const bridge = hostBridge();
    if (!bridge) return;
    Promise.resolve(bridge[op]()).catch(() => {});
  } catch {
    // the control simply does nothing
  }
}

export function WindowControls() {
  if (!isDesktopApp()) return null;
  return <HostWindowControls />;
}

function HostWindowControls() {
  const { t } = useLocale();
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    const bridge = hostBridge();
    if (!bridge) return;
    let live = true;
    const ask = () => {
      try {
        Promise.resolve(bridge.isMaximized())
          .then((m) => live && setMaximized(!!m))
          .catch(() => {});
      } catch {
        // unknown state: keep the last one
      }
    };
    ask();
    let stop: (() => void) | undefined;
    try {
      stop = bridge.onResized(ask);
    } catch {
      stop = undefined;
    }
    return () => {
      live = false;
      try {
        stop?.();
      } catch {
        // already gone
      }
    };
  }, []);
  const maxLabel = maximized ? t('win.restore') : t('win.maximize');
  return (
    <div className="win-controls" onPointerDown={(e) => e.stopPropagation()} onDoubleClick={(e) => e.stopPropagation()}>
      <button type="button" className="win-btn" aria-label={t('win.minimize')} title={t('win.minimize')} onClick={() => hostWindow('minimize')}>
        <Minus size={16} aria-hidden="true" />
      </button>
      <button type="button" className="win-btn" aria-label={maxLabel} title={maxLabel} onClick={() => hostWindow('toggleMaximize')}>
        {maximized ? <Copy size={13} aria-hidden="true" /> : <Square size={13} aria-hidden="true" />}
      </button>
      <button type="button" className="win-btn win-btn-close" aria-label={t('win.close')} title={t('win.close')} onClick={() => hostWindow('close')}>
        <X size={17} aria-hidden="true" />
      </button>
    </div>
  );
}
