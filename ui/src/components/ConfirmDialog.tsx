import './widgets.css';
import { AlertTriangle } from 'lucide-react';
import { useId, useRef, type ReactNode } from 'react';
import { useLocale } from '../lib/i18n';
import { useDialogFocus } from './useDialogFocus';
import { useEscape } from './useEscape';
import { useOverlayDismiss } from './useOverlayDismiss';

export interface ConfirmDialogProps {
  open: boolean;
  title: string;
  message?: string;
  confirmText?: string;
  cancelText?: string;
  danger?: boolean;
  children?: ReactNode;
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmDialog({ open, title, message, confirmText, cancelText, danger = false, children, onConfirm, onCancel }: ConfirmDialogProps) {
  const { t } = useLocale();
  const box = useRef<HTMLDivElement>(null);
  // A destructive action starts on Cancel, so Enter alone never confirms it.
  const cancelRef = useRef<HTMLButtonElement>(null);
  const confirmRef = useRef<HTMLButtonElement>(null);
  const titleId = useId();
  useEscape(open, onCancel);
  useDialogFocus(open, box, danger ? cancelRef : confirmRef);
  const overlay = useOverlayDismiss(onCancel);
  if (!open) return null;
  return (
    <div className="confirm-dialog" {...overlay}>
      <div className="confirm-dialog-box" ref={box} role="alertdialog" aria-modal="true" aria-labelledby={titleId}>
        {danger && (
          <div className="confirm-dialog-icon danger" aria-hidden="true">
            <AlertTriangle size={20} />
          </div>
        )}
        <h2 className="confirm-dialog-title" id={titleId}>
          {title}
        </h2>
        {message && <p className="confirm-dialog-message">{message}</p>}
        {children}
        <div className="confirm-dialog-actions">
          <button type="button" className="btn btn-ghost" ref={cancelRef} onClick={onCancel}>
            {cancelText ?? t('common.cancel')}
          </button>
          <button type="button" className={`btn ${danger ? 'btn-danger' : 'btn-primary'}`} ref={confirmRef} onClick={onConfirm}>
            {confirmText ?? t('common.confirm')}
          </button>
        </div>
      </div>
    </div>
  );
}
