import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { tr, useLocale } from '../../lib/i18n';
import { isDesktopApp } from '../../lib/host/bridge';
import { relayAccurateOcr } from '../../lib/ocr/accurate/relay';
import { getOcrEngine } from '../../lib/ocr/engine-choice';
import { progressText } from '../../lib/ocr/text';
import { cropFor, isUsable, normalize, toolbarPosition, type Selection } from './geometry';
import './capture.css';

type Invoke = typeof import('../../lib/host/bridge').invoke;

/** A failure whose text is already translated. */
class CaptureFailure extends Error {}

function failureText(error: unknown): string {
  if (typeof error === 'string') return error; // the host's own message, as it is
  if (error instanceof Error && error.message) return error.message;
  return tr('capturePage.failRetry');
}

/**
 * The capture window's page: the frozen screen, a dragged rectangle, and its
 * text through the host's OCR. Renders nothing outside the desktop host.
 */
export function CaptureScreen() {
  const { t } = useLocale();
  const [mounted, setMounted] = useState(false);
  const [screenshot, setScreenshot] = useState('');
  const [selection, setSelection] = useState<Selection | null>(null);
  const [dragging, setDragging] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  // the accurate engine's loading and reading, shown in place of the plain busy text
  const [progress, setProgress] = useState('');
  const bridgeRef = useRef<Invoke | null>(null);
  const imageRef = useRef<HTMLImageElement | null>(null);
  // Read by the key handler and guards that must see the newest values at once.
  const busyRef = useRef(false);
  const selectionRef = useRef<Selection | null>(null);

  const inHost = mounted && isDesktopApp();

  useEffect(() => {
    setMounted(true);
    if (!isDesktopApp()) return;
    let alive = true;
    void (async () => {
      const { invoke } = await import('../../lib/host/bridge');
      if (!alive) return;
      bridgeRef.current = invoke;
      try {
        const image = await invoke('request_capture_image');
        if (alive) setScreenshot(`data:image/png;base64,${image}`);
      } catch {
        // Nothing to show; Esc still cancels.
      }
    })();
    return () => {
      alive = false;
    };
  }, []);

  const setBusyBoth = (value: boolean) => {
    busyRef.current = value;
    setBusy(value);
  };

  const cancel = useCallback(() => {
    const bridge = bridgeRef.current;
    if (bridge) void bridge('cancel_capture').catch(() => undefined);
  }, []);

  const recognize = useCallback(async () => {
    const image = imageRef.current;
    const rect = selectionRef.current ? normalize(selectionRef.current) : null;
    if (!image || !isUsable(rect) || busyRef.current) return;
    setBusyBoth(true);
    setError('');
    try {
      const box = image.getBoundingClientRect();
      const crop = cropFor(rect, box, { width: image.naturalWidth, height: image.naturalHeight });
      const canvas = document.createElement('canvas');
      canvas.width = crop.canvasWidth;
      canvas.height = crop.canvasHeight;
      const context = canvas.getContext('2d');
      if (!context) throw new CaptureFailure(tr('capturePage.canvasFail'));
      context.drawImage(image, crop.sx, crop.sy, crop.sw, crop.sh, 0, 0, crop.canvasWidth, crop.canvasHeight);
      const dataUrl = canvas.toDataURL('image/png');
      const bridge = bridgeRef.current;
      if (!bridge) throw new CaptureFailure(tr('capturePage.notReady'));
      const text =
        getOcrEngine() === 'accurate'
          ? (await relayAccurateOcr(dataUrl, (p) => setProgress(progressText(p)))).trim()
          : String(await bridge('ocr_image', { image: dataUrl })).trim();
      setProgress('');
      if (!text) {
        setBusyBoth(false);
        setError(tr('capturePage.emptyRetry'));
        return;
      }
      await bridge('finish_capture', { text });
      // Busy stays on: the host closes this window.
    } catch (e) {
      console.error('OCR 识别失败:', e);
      setProgress('');
      setBusyBoth(false);
      setError(failureText(e));
    }
  }, []);

  useEffect(() => {
    if (!mounted) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        cancel();
      } else if (e.key === 'Enter') {
        e.preventDefault();
        void recognize();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [mounted, cancel, recognize]);

  const updateSelection = (next: Selection) => {
    selectionRef.current = next;
    setSelection(next);
  };

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0 || busyRef.current) return;
    // Captured, a release outside the window still reaches the page.
    try {
      e.currentTarget.setPointerCapture(e.pointerId);
    } catch {
      /* no such pointer: the check in onPointerMove still ends the drag */
    }
    setDragging(true);
    updateSelection({ x1: e.clientX, y1: e.clientY, x2: e.clientX, y2: e.clientY });
  };
  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (!dragging || !selectionRef.current) return;
    // No button held: the release happened where the page could not see it.
    if ((e.buttons & 1) === 0) return setDragging(false);
    updateSelection({ ...selectionRef.current, x2: e.clientX, y2: e.clientY });
  };
  const endDrag = () => setDragging(false);
  // A busy page may have dropped the last moves before the release: the
  // release point is where the user let go.
  const onPointerUp = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (dragging && selectionRef.current) updateSelection({ ...selectionRef.current, x2: e.clientX, y2: e.clientY });
    endDrag();
  };

  if (!inHost || !screenshot) return null;

  const rect = selection ? normalize(selection) : null;
  const toolbar = isUsable(rect) && !busy ? toolbarPosition(rect, window.innerWidth, window.innerHeight) : null;

  return (
    <div
      className="cap-root"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={endDrag}
      onLostPointerCapture={endDrag}
    >
      <img ref={imageRef} className="cap-shot" src={screenshot} alt="" draggable={false} />
      {rect && <div className="cap-rect" style={{ left: rect.left, top: rect.top, width: rect.width, height: rect.height }} />}
      <div className="cap-hint">{t('capturePage.hint')}</div>
      {toolbar && (
        <div className="cap-toolbar" style={toolbar} onPointerDown={(e) => e.stopPropagation()}>
          {error && <span className="cap-error">{error}</span>}
          <button type="button" className="cap-btn cap-btn-primary" onClick={() => void recognize()}>
            {t('capturePage.recognize')}
          </button>
          <button type="button" className="cap-btn cap-btn-ghost" onClick={cancel}>
            {t('common.cancel')}
          </button>
        </div>
      )}
      {busy && (
        <div className="cap-busy">
          <span className="cap-spinner" />
          <span>{progress || t('capturePage.busy')}</span>
        </div>
      )}
    </div>
  );
}
