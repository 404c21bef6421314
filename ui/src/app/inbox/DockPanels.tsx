import { Check, ClipboardPaste, FileUp, Globe, ImageUp, Loader2, ScanText, Upload } from 'lucide-react';
import { useEffect, useRef, useState, type DragEvent, type RefObject } from 'react';
import { useLocale } from '../../lib/i18n';
import { isDesktopApp } from '../../lib/host/bridge';
import { warmAccurateEngine } from '../../lib/ocr/accurate/client';
import { getOcrEngine } from '../../lib/ocr/engine-choice';
import { FILE_ACCEPT } from './items';

export type UrlState = 'idle' | 'loading' | 'success' | 'error';

export interface UrlPanelProps {
  inputRef: RefObject<HTMLInputElement | null>;
  value: string;
  state: UrlState;
  error: string;
  domain: string;
  onChange: (value: string) => void;
  onParse: () => void;
  onClear: () => void;
}

export function UrlPanel({ inputRef, value, state, error, domain, onChange, onParse, onClear }: UrlPanelProps) {
  const { t } = useLocale();
  if (state === 'success') {
    return (
      <div className="wb-url-done">
        <Check size={16} aria-hidden="true" className="wb-url-check" />
        <span>
          {t('capture.url.parsedLabel')} · {domain || value}
        </span>
        <button type="button" className="btn btn-ghost btn-sm" onClick={onClear}>
          {t('capture.url.clear')}
        </button>
      </div>
    );
  }
  const loading = state === 'loading';
  return (
    <div className={`wb-url-row${state === 'error' ? ' wb-url-error' : ''}`}>
      <Globe size={16} aria-hidden="true" />
      <input
        ref={inputRef}
        type="url"
        value={value}
        placeholder={state === 'error' ? error : t('capture.url.placeholder')}
        aria-label={t('capture.pill.url')}
        aria-invalid={state === 'error'}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
            e.preventDefault();
            onParse();
          }
        }}
      />
      {state === 'error' && value && <span className="wb-url-error-text" role="alert">{error}</span>}
      <button type="button" className="btn btn-primary btn-sm" disabled={!value.trim() || loading} onClick={onParse}>
        {loading && <Loader2 size={14} className="spin" aria-hidden="true" />}
        {t('capture.url.parse')}
      </button>
    </div>
  );
}

export interface ScreenshotPanelProps {
  busy: boolean;
  progress: string;
  onRegion: () => void;
  onImageFile: (file: File) => void;
}

export function ScreenshotPanel({ busy, progress, onRegion, onImageFile }: ScreenshotPanelProps) {
  const { t } = useLocale();
  const desktop = isDesktopApp();
  const chooser = useRef<HTMLInputElement>(null);
  const busyText = progress || t('capture.ocr.busy');
  const where = desktop ? t('capture.ocr.local') : t('capture.ocr.browserLocal');
  // Opening the panel says a picture is coming: the accurate engine starts
  // loading its models now rather than after the picture is chosen.
  useEffect(() => {
    if (getOcrEngine() === 'accurate') warmAccurateEngine();
  }, []);
  return (
    <div className="wb-cards">
      <button
        type="button"
        className="wb-card wb-card-region"
        disabled={!desktop}
        title={desktop ? t('capture.ocr.regionHint') : t('capture.ocr.desktopOnly')}
        onClick={onRegion}
      >
        <ScanText size={20} aria-hidden="true" />
        <span className="wb-card-title">{t('capture.ocr.regionTitle')}</span>
        <span className="wb-card-desc">{desktop ? t('capture.ocr.regionDesc') : t('capture.ocr.desktopOnly')}</span>
      </button>
      <button type="button" className="wb-card wb-card-upload" disabled={busy} title={t('capture.ocr.selectHint')} onClick={() => chooser.current?.click()}>
        {busy ? <Loader2 size={20} className="spin" aria-hidden="true" /> : <ImageUp size={20} aria-hidden="true" />}
        <span className="wb-card-title">{t('capture.ocr.uploadTitle')}</span>
        <span className="wb-card-desc">{busy ? busyText : `PNG / JPG · ${where}`}</span>
      </button>
      <input
        ref={chooser}
        type="file"
        accept="image/*"
        hidden
        onChange={(e) => {
          const file = e.target.files?.[0];
          // reset at once so choosing the same file again fires a change
          e.target.value = '';
          if (file) onImageFile(file);
        }}
      />
      <div className="wb-card wb-card-paste" title={t('capture.ocr.pasteHint')}>
        {busy ? <Loader2 size={20} className="spin" aria-hidden="true" /> : <ClipboardPaste size={20} aria-hidden="true" />}
        <span className="wb-card-title">{t('capture.ocr.pasteTitle')}</span>
        <span className="wb-card-desc">
          {busy ? busyText : desktop ? t('capture.ocr.pasteDesc') : `${t('capture.ocr.pasteDesc')} · ${t('capture.ocr.browserLocal')}`}
        </span>
      </div>
    </div>
  );
}

export function FilePanel({ onFile }: { onFile: (file: File) => void }) {
  const { t } = useLocale();
  const [drag, setDrag] = useState(false);
  const chooser = useRef<HTMLInputElement>(null);
  const over = (e: DragEvent) => {
    e.preventDefault();
    setDrag(true);
  };
  return (
    <div
      className={`wb-dropzone${drag ? ' drag' : ''}`}
      role="button"
      tabIndex={0}
      onClick={() => chooser.current?.click()}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          chooser.current?.click();
        }
      }}
      onDragEnter={over}
      onDragOver={over}
      onDragLeave={() => setDrag(false)}
      onDrop={(e) => {
        e.preventDefault();
        setDrag(false);
        const file = e.dataTransfer.files?.[0];
        if (file) onFile(file);
      }}
    >
      {drag ? <FileUp size={22} aria-hidden="true" /> : <Upload size={22} aria-hidden="true" />}
      <span className="wb-dropzone-title">{t('capture.file.dropTitle')}</span>
      <span className="wb-dropzone-desc">{t('capture.file.dropDesc')}</span>
      <input
        ref={chooser}
        type="file"
        accept={FILE_ACCEPT}
        hidden
        onClick={(e) => e.stopPropagation()}
        onChange={(e) => {
          const file = e.target.files?.[0];
          e.target.value = '';
          if (file) onFile(file);
        }}
      />
    </div>
  );
}
