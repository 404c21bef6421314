import { Check, ChevronDown } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { useLocale } from '../../lib/i18n';
import { DB, projectMap } from '../../lib/store/db';

export interface ProjectDropdownProps {
  value: string;
  onChange: (id: string) => void;
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

/** Every root project and, indented, its direct children. */
export function ProjectDropdown({ value, onChange, open, onOpenChange }: ProjectDropdownProps) {
  const { t } = useLocale();
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) onOpenChange(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open, onOpenChange]);

  const chosen = value ? projectMap.get(value) : undefined;
  const rows = DB.projects.flatMap((p) => [
    { project: p, child: false },
    ...(p.children ?? []).map((c) => ({ project: c, child: true })),
  ]);

  return (
    <div className="project-dropdown" ref={root}>
      <button
        type="button"
        className={`project-dropdown-trigger${chosen ? '' : ' empty'}`}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => onOpenChange(!open)}
      >
        {chosen && <span className="project-dot" style={{ background: chosen.color }} />}
        <span className="project-dropdown-label">{chosen ? chosen.name : t('capture.selectProject')}</span>
        <ChevronDown size={14} aria-hidden="true" />
      </button>
      {open && (
        <ul className="project-dropdown-menu" role="listbox">
          {rows.map(({ project, child }) => (
            <li key={project.id} role="option" aria-selected={project.id === value}>
              <button
                type="button"
                className={`project-dropdown-item${child ? ' child' : ''}${project.id === value ? ' active' : ''}`}
                onClick={() => {
                  onChange(project.id);
                  onOpenChange(false);
                }}
              >
                <span className="project-dot" style={{ background: project.color }} />
                <span className="project-dropdown-label">{project.name}</span>
                {project.id === value && <Check size={14} aria-hidden="true" />}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
