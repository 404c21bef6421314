import { Check } from 'lucide-react';
import { memo, useEffect, useId, useRef, useState } from 'react';
import { useDialogFocus } from '../../components/useDialogFocus';
import { useEscape } from '../../components/useEscape';
import { useOverlayDismiss } from '../../components/useOverlayDismiss';
import { useLocale } from '../../lib/i18n';
import type { RootProject } from '../../lib/store/types';

export const PROJECT_COLORS = ['#6366f1', '#8b5cf6', '#ec4899', '#ef4444', '#f59e0b', '#f97316', '#22c55e', '#06b6d4'] as const;
const FOCUS_DELAY_MS = 50;

export interface NewProjectValues {
  name: string;
  color: string;
  parentId?: string;
}

export interface NewProjectDialogProps {
  open: boolean;
  projects: readonly RootProject[];
  onCreate: (values: NewProjectValues) => void;
  onCancel: () => void;
}

// Memoised: closed, it has nothing to redo when the screen around it changes.
export const NewProjectDialog = memo(function NewProjectDialog({ open, projects, onCreate, onCancel }: NewProjectDialogProps) {
  const { t } = useLocale();
  const [name, setName] = useState('');
  const [color, setColor] = useState<string>(PROJECT_COLORS[0]);
  const [parentId, setParentId] = useState('');
  const input = useRef<HTMLInputElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useEscape(open, onCancel);
  useDialogFocus(open, box, input);
  const overlay = useOverlayDismiss(onCancel);

  useEffect(() => {
    if (!open) return;
    setName('');
    setColor(PROJECT_COLORS[0]);
    setParentId('');
    const timer = setTimeout(() => input.current?.focus(), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [open]);

  if (!open) return null;

  const submit = () => {
    const trimmed = name.trim();
    if (!trimmed) {
      input.current?.focus();
      return;
    }
    onCreate({ name: trimmed, color, ...(parentId ? { parentId } : {}) });
  };

  return (
    <div className="confirm-dialog" {...overlay}>
      <div className="confirm-dialog-box project-dialog-box" ref={box} role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <h2 className="confirm-dialog-title" id={titleId}>
          {t('knowledge.newProject')}
        </h2>
        <input
          ref={input}
          className="kb-input"
          type="text"
          value={name}
          placeholder={t('knowledge.projectNamePlaceholder')}
          aria-label={t('knowledge.projectNamePlaceholder')}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.nativeEvent.isComposing) submit();
          }}
        />
        <div className="project-dialog-field">
          <span className="kb-label" id={`${titleId}-color`}>
            {t('knowledge.color')}
          </span>
          <div className="project-colors" role="radiogroup" aria-labelledby={`${titleId}-color`}>
            {PROJECT_COLORS.map((c) => (
              <button
                key={c}
                type="button"
                role="radio"
                aria-checked={c === color}
                aria-label={c}
                title={c}
                className={`project-color${c === color ? ' active' : ''}`}
                style={{ background: c }}
                onClick={() => setColor(c)}
              >
                {c === color && <Check size={14} aria-hidden="true" />}
              </button>
            ))}
          </div>
        </div>
        <label className="project-dialog-field">
          <span className="kb-label">{t('knowledge.parentProject')}</span>
          <select className="kb-input" value={parentId} onChange={(e) => setParentId(e.target.value)}>
            <option value="">{t('knowledge.noParent')}</option>
            {projects.map((p) => (
              <option key={p.id} value={p.id}>
                {p.name}
              </option>
            ))}
          </select>
        </label>
        <div className="confirm-dialog-actions">
          <button type="button" className="btn btn-ghost" onClick={onCancel}>
            {t('common.cancel')}
          </button>
          <button type="button" className="btn btn-primary" onClick={submit}>
            {t('knowledge.createProject')}
          </button>
        </div>
      </div>
    </div>
  );
});
