import { ChevronRight, Library, Trash2 } from 'lucide-react';
import { memo, type CSSProperties } from 'react';
import { maskIconClass } from '../../components/mask-icon';
import { tr, useLocale, type Locale } from '../../lib/i18n';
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

// The icons of a row made once, each one element (see mask-icon.ts): a row
// drawn again for a new selection keeps the same elements.
const CHEVRON = maskIconClass(ChevronRight, 14);
const CHEVRON_OPEN = <span className={`${CHEVRON} tree-chevron open`} aria-hidden="true" />;
const CHEVRON_CLOSED = <span className={`${CHEVRON} tree-chevron`} aria-hidden="true" />;
const CHEVRON_SLOT = <span className="tree-chevron-slot" aria-hidden="true" />;
const TRASH_ICON = <span className={maskIconClass(Trash2, 13)} aria-hidden="true" />;
const ALL_ICON = <span className={maskIconClass(Library, 15)} aria-hidden="true" />;

interface TreeRowProps {
  project: Project;
  depth: number;
  counts: ReadonlyMap<string, number>;
  /** The selection when it is this row or one below it, else null: other rows keep their props. */
  selected: string | null;
  expanded: ReadonlySet<string>;
  locale: Locale;
  /** The delete button's text, looked up once for the whole tree. */
  deleteLabel: string;
  onSelect: (id: string | null) => void;
  onToggle: (id: string) => void;
  onDelete: (project: Project) => void;
}

function* subtree(project: Project): Generator<Project> {
  yield project;
  for (const child of project.children ?? []) yield* subtree(child);
}

const holds = (project: Project, id: string | null) => id !== null && [...subtree(project)].some((p) => p.id === id);

// Equal when nothing this row shows changed: a new expanded set counts only
// through the rows of this subtree.
function sameRow(a: TreeRowProps, b: TreeRowProps): boolean {
  return (
    a.project === b.project &&
    a.depth === b.depth &&
    a.counts === b.counts &&
    a.selected === b.selected &&
    a.locale === b.locale &&
    a.deleteLabel === b.deleteLabel &&
    a.onSelect === b.onSelect &&
    a.onToggle === b.onToggle &&
    a.onDelete === b.onDelete &&
    (a.expanded === b.expanded || [...subtree(a.project)].every((p) => a.expanded.has(p.id) === b.expanded.has(p.id)))
  );
}

// A switch of project re-renders the rows it touches, not the whole tree.
const TreeRow = memo(function TreeRow({ project, depth, counts, selected, expanded, locale, deleteLabel, onSelect, onToggle, onDelete }: TreeRowProps) {
  const children = project.children ?? [];
  const hasChildren = children.length > 0;
  const open = hasChildren && expanded.has(project.id);
  const active = selected === project.id;
  return (
    <li>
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
          {hasChildren ? (open ? CHEVRON_OPEN : CHEVRON_CLOSED) : CHEVRON_SLOT}
          <span className="tree-dot" style={{ background: project.color }} aria-hidden="true" />
          <span className="tree-name">{project.name}</span>
          <span className="tree-count">{counts.get(project.id) ?? 0}</span>
        </button>
        <button
          type="button"
          className="tree-del btn-icon"
          title={deleteLabel}
          aria-label={`${deleteLabel} ${project.name}`}
          onClick={() => onDelete(project)}
        >
          {TRASH_ICON}
        </button>
      </div>
      {open && (
        <ul className="tree-children">
          {children.map((child) => treeRow(child, depth + 1, { counts, selected, expanded, locale, deleteLabel, onSelect, onToggle, onDelete }))}
        </ul>
      )}
    </li>
  );
}, sameRow);

/** The row of `project`; it is handed the selection only when the selection is in its subtree. */
function treeRow(project: Project, depth: number, shared: Omit<TreeRowProps, 'project' | 'depth'>) {
  return <TreeRow key={project.id} {...shared} project={project} depth={depth} selected={holds(project, shared.selected) ? shared.selected : null} />;
}

export function ProjectTree({ projects, totalNotes, counts, selected, expanded, onSelect, onToggle, onDelete }: ProjectTreeProps) {
  const { t, locale } = useLocale();
  const deleteLabel = tr('knowledge.deleteProject');

  return (
    <ul className="kb-tree" aria-label={t('common.project')}>
      <li>
        <button
          type="button"
          className={`tree-all${selected === null ? ' active' : ''}`}
          aria-current={selected === null ? 'true' : undefined}
          onClick={() => onSelect(null)}
        >
          {ALL_ICON}
          <span className="tree-name">{t('knowledge.tabAll')}</span>
          <span className="tree-count">{totalNotes}</span>
        </button>
      </li>
      {projects.map((p) => treeRow(p, 0, { counts, selected, expanded, locale, deleteLabel, onSelect, onToggle, onDelete }))}
    </ul>
  );
}
