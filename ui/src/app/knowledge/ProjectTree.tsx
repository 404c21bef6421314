import { ChevronRight, Library, Trash2 } from 'lucide-react';
import type { CSSProperties } from 'react';
import { useLocale } from '../../lib/i18n';
import type { Project, RootProject } from '../../lib/store/types';

export interface ProjectTreeProps {
  projects: readonly RootProject[];
  totalNotes: number;
  /** Notes per project, its own only (as countProjectNotes counts). */
  counts: ReadonlyMap<string, number>;
  selected: string | null;
  expanded: ReadonlySet<string>;
  onSelect: (id: string | null) => void;
  onToggle: (id: string) => void;
  onDelete: (project: Project) => void;
}

const indent = (depth: number): CSSProperties => ({ paddingLeft: 8 + 16 * depth });

export function ProjectTree({ projects, totalNotes, counts, selected, expanded, onSelect, onToggle, onDelete }: ProjectTreeProps) {
  const { t } = useLocale();

  const row = (project: Project, depth: number) => {
    const children = project.children ?? [];
    const hasChildren = children.length > 0;
    const open = hasChildren && expanded.has(project.id);
    const active = selected === project.id;
    return (
      <li key={project.id}>
        <div className={`tree-item-header${active ? ' active' : ''}`} style={indent(depth)}>
          <button
            type="button"
            className="tree-item-main"
            aria-current={active ? 'true' : undefined}
            aria-expanded={hasChildren ? open : undefined}
            onClick={() => {
              onSelect(project.id);
              if (hasChildren) onToggle(project.id);
            }}
          >
            {hasChildren ? (
              <ChevronRight size={14} className={`tree-chevron${open ? ' open' : ''}`} aria-hidden="true" />
            ) : (
              <span className="tree-chevron-slot" aria-hidden="true" />
            )}
            <span className="tree-dot" style={{ background: project.color }} aria-hidden="true" />
            <span className="tree-name">{project.name}</span>
            <span className="tree-count">{counts.get(project.id) ?? 0}</span>
          </button>
          <button
            type="button"
            className="tree-del btn-icon"
            title={t('knowledge.deleteProject')}
            aria-label={`${t('knowledge.deleteProject')} ${project.name}`}
            onClick={() => onDelete(project)}
          >
            <Trash2 size={13} aria-hidden="true" />
          </button>
        </div>
        {open && (
          <ul className="tree-children">
            {children.map((child) => row(child, depth + 1))}
          </ul>
        )}
      </li>
    );
  };

  return (
    <ul className="kb-tree" aria-label={t('common.project')}>
      <li>
        <button
          type="button"
          className={`tree-all${selected === null ? ' active' : ''}`}
          aria-current={selected === null ? 'true' : undefined}
          onClick={() => onSelect(null)}
        >
          <Library size={15} aria-hidden="true" />
          <span className="tree-name">{t('knowledge.tabAll')}</span>
          <span className="tree-count">{totalNotes}</span>
        </button>
      </li>
      {projects.map((p) => row(p, 0))}
    </ul>
  );
}
