import './widgets.css';
import { CheckCircle2 } from 'lucide-react';
import { useId, useRef } from 'react';
import { useLocale } from '../lib/i18n';
import { useDialogFocus } from './useDialogFocus';
import { useEscape } from './useEscape';
import { useOverlayDismiss } from './useOverlayDismiss';

export interface ResultDialogProps {
  open: boolean;
  title: string;
  message?: string;
  primaryText?: string;
  secondaryText?: string;
  onPrimary: () => void;
  onSecondary?: () => void;
}

export function ResultDialog({ open, title, message, primaryText, secondaryText, onPrimary, onSecondary }: ResultDialogProps) {
  const { t } = useLocale();
  const box = useRef<HTMLDivElement>(null);
  const primaryRef = useRef<HTMLButtonElement>(null);
  const titleId = useId();
  const hasSecondary = !!secondaryText && !!onSecondary;
  // Without a secondary action Escape does nothing: the result must be acknowledged.
  useEscape(open && hasSecondary, onSecondary);
  useDialogFocus(open, box, primaryRef);
  const overlay = useOverlayDismiss(hasSecondary ? onSecondary! : onPrimary);
  if (!open) return null;
  return (
    <div className="confirm-dialog" {...overlay}>
      <div className="confirm-dialog-box" ref={box} role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <div className="confirm-dialog-icon success" aria-hidden="true">
          <CheckCircle2 size={20} />
        </div>
        <h2 className="confirm-dialog-title" id={titleId}>
          {title}
        </h2>
        {message && <p className="confirm-dialog-message">{message}</p>}
        <div className="confirm-dialog-actions">
          {hasSecondary && (
            <button type="button" className="btn btn-ghost" onClick={onSecondary}>
              {secondaryText}
            </button>
          )}
          <button type="button" className="btn btn-primary" ref={primaryRef} onClick={onPrimary}>
            {primaryText ?? t('common.done')}
          </button>
        </div>
      </div>
    </div>
  );
}
