import './widgets.css';
export type ToastTone = 'info' | 'success';

export interface ToastAction {
  label: string;
  onClick: () => void;
}

export interface ToastProps {
  message: string;
  tone?: ToastTone;
  action?: ToastAction;
  /** Accepted for callers that mark a message as lasting; the page owns the timer either way. */
  persistent?: boolean;
}

/** A message at the bottom centre. It has no timer: the page clears it (see useNotify). */
export function Toast({ message, tone = 'info', action }: ToastProps) {
  if (!message) return null;
  return (
    <div className={`toast toast-${tone}`} role="status" aria-live="polite">
      <span className="toast-message">{message}</span>
      {action && (
        <button type="button" className="toast-action" onClick={action.onClick}>
          {action.label}
        </button>
      )}
    </div>
  );
}
