import { ArrowLeft, Inbox } from 'lucide-react';
import { useRef, useState } from 'react';
import { LazyRichTextEditor as RichTextEditor } from '../../components/LazyRichTextEditor';
import { useLocale } from '../../lib/i18n';
import type { StageMaterial } from '../../lib/ocr';

export interface CaptureEditStageProps {
  material: StageMaterial;
  onBack: () => void;
  /** Gets the editor HTML as typed and the title input. */
  onSubmit: (html: string, title: string) => void;
}

export function CaptureEditStage({ material, onBack, onSubmit }: CaptureEditStageProps) {
  const { t } = useLocale();
  const [title, setTitle] = useState(material.title);
  // The editor is given the material once and keeps its own document; the
  // latest HTML lives here, where the Ctrl+Enter shortcut (fired inside the
  // editor's key handling, before any re-render) reads the text as typed.
  const latest = useRef({ html: material.body, title: material.title });
  latest.current.title = title;

  const change = (next: string) => {
    latest.current.html = next;
  };
  const submit = () => onSubmit(latest.current.html, latest.current.title);

  return (
    <div className="capture-edit-stage">
      <div className="stage-topbar">
        <button type="button" className="btn btn-ghost btn-icon" title={t('capture.stage.back')} aria-label={t('capture.stage.back')} onClick={onBack}>
          <ArrowLeft size={16} aria-hidden="true" />
        </button>
        <span className="stage-label">{material.label}</span>
        <div className="spacer" />
        <button type="button" className="btn btn-primary btn-sm stage-submit" onClick={submit}>
          <Inbox size={14} aria-hidden="true" />
          {t('capture.stage.submit')}
        </button>
      </div>
      <input
        className="stage-title"
        value={title}
        placeholder={t('capture.stage.titlePlaceholder')}
        aria-label={t('capture.stage.titlePlaceholder')}
        onChange={(e) => setTitle(e.target.value)}
      />
      <div className="stage-editor">
        <RichTextEditor content={material.body} onChange={change} onSubmitShortcut={submit} />
      </div>
      <div className="stage-footer">
        <span className="stage-hint">
          <kbd>Ctrl+Enter</kbd> {t('capture.stage.hintSave')} · {t('capture.stage.hintSelect')} <kbd>Delete</kbd> {t('capture.stage.hintDelete')}
        </span>
        <button type="button" className="btn btn-primary btn-sm" onClick={submit}>
          {t('capture.stage.submit')}
        </button>
      </div>
    </div>
  );
}
