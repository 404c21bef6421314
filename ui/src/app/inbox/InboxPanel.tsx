import { ArrowLeft } from 'lucide-react';
import type { ReactNode } from 'react';
import { LazyRichTextEditor as RichTextEditor } from '../../components/LazyRichTextEditor';
import { useOverlayDismiss } from '../../components/useOverlayDismiss';
import { useLocale } from '../../lib/i18n';

interface InboxPanelProps {
  /** Extra class of the panel, beside "inbox-edit-panel". */
  className?: string;
  heading: string;
  actionText: string;
  onAction: () => void;
  onClose: () => void;
  title: string;
  onTitleChange: (title: string) => void;
  /** The fields between the title and the body. */
  row: ReactNode;
  initialHtml: string;
  onBodyChange: (html: string) => void;
}

/** The full-height panel that edits an inbox item: top bar, title, a row of fields, the body. */
export function InboxPanel({ className, heading, actionText, onAction, onClose, title, onTitleChange, row, initialHtml, onBodyChange }: InboxPanelProps) {
  const { t } = useLocale();
  const overlay = useOverlayDismiss(onClose);
  return (
    <div className="inbox-edit-overlay" {...overlay}>
      <div className={className ? `inbox-edit-panel ${className}` : 'inbox-edit-panel'} role="dialog" aria-modal="true" aria-label={heading}>
        <div className="inbox-panel-topbar">
          <button type="button" className="btn btn-ghost btn-icon" aria-label={t('capture.stage.back')} onClick={onClose}>
            <ArrowLeft size={16} aria-hidden="true" />
          </button>
          <h2>{heading}</h2>
          <div className="spacer" />
          <button type="button" className="btn btn-primary btn-sm inbox-panel-save" onClick={onAction}>
            {actionText}
          </button>
        </div>
        <div className="inbox-panel-body">
          <input className="inbox-panel-title" value={title} placeholder={t('common.untitled')} aria-label={t('common.untitled')} onChange={(e) => onTitleChange(e.target.value)} />
          <div className="inbox-panel-row">{row}</div>
          <RichTextEditor content={initialHtml} onChange={onBodyChange} />
        </div>
      </div>
    </div>
  );
}
