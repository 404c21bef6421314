import { Check, ChevronDown } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { useLocale } from '../../lib/i18n';
import { projectMap } from '../../lib/store/db';
import type { RootProject } from '../../lib/store/types';

export interface ProjectPickerProps {
  projects: readonly RootProject[];
  /** Empty for "uncategorised", which keeps the note where it is. */
  value: string;
  onChange: (id: string) => void;
  open: boolean;
  onOpen: (open: boolean) => void;
}

/** The edit form's project drop-down: roots with their children under them. */
export function ProjectPicker({ projects, value, onChange, open, onOpen }: ProjectPickerProps) {
  const { t } = useLocale();
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) onOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open, onOpen]);

  const current = value ? projectMap.get(value) : undefined;
  const choose = (id: string) => {
    onChange(id);
    onOpen(false);
  };
  const option = (id: string, name: string, color: string | null, child: boolean) => (
    <li key={id || 'none'} role="option" aria-selected={value === id}>
      <button type="button" className={`project-picker-option${child ? ' child' : ''}${value === id ? ' active' : ''}`} onClick={() => choose(id)}>
        {color ? <span className="tree-dot" style={{ background: color }} aria-hidden="true" /> : <span className="tree-dot none" aria-hidden="true" />}
        <span className="tree-name">{name}</span>
        {value === id && <Check size={13} aria-hidden="true" />}
      </button>
    </li>
  );

  return (
    <div className="project-picker" ref={box}>
      <button type="button" className="project-picker-btn kb-input" aria-haspopup="listbox" aria-expanded={open} aria-label={t('common.project')} onClick={() => onOpen(!open)}>
        {current ? <span className="tree-dot" style={{ background: current.color }} aria-hidden="true" /> : <span className="tree-dot none" aria-hidden="true" />}
        <span className="tree-name">{current ? current.name : t('knowledge.uncategorized')}</span>
        <ChevronDown size={14} aria-hidden="true" />
      </button>
      {open && (
        <ul className="project-picker-menu" role="listbox" aria-label={t('common.project')}>
          {option('', t('knowledge.uncategorized'), null, false)}
          {projects.flatMap((p) => [option(p.id, p.name, p.color, false), ...(p.children ?? []).map((c) => option(c.id, c.name, c.color, true))])}
        </ul>
      )}
    </div>
  );
}
