import { ArrowUpDown, Check, ChevronDown, Filter, Layers, Plus, Search, Trash2 } from 'lucide-react';
import { memo, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { ResultDialog } from '../../components/ResultDialog';
import { Toast } from '../../components/Toast';
import { useNotify } from '../../components/useNotify';
import { useLocale, type LocaleKey } from '../../lib/i18n';
import { DB, projectMap } from '../../lib/store/db';
import { archiveCard, cardProjectLookup, createIndependentCard, deleteCard, deleteCards, notesById, restoreCard } from '../../lib/store/operations';
import type { CardDifficulty, ReviewCard } from '../../lib/store/types';
import { shortTitle } from '../review/queue';
import { CardGroupList } from './CardGroupList';
import { activeFilterCount, ALL_PROJECTS, CARD_SORTS, CardIndex, selectCards, type CardSort } from './manage';

type Dropdown = 'project' | 'filter' | 'sort';

const SORT_LABEL: Record<CardSort, LocaleKey> = { new: 'cards.sortNew', old: 'cards.sortOld', due: 'cards.sortDue' };
const TYPE_ITEMS: ReadonlyArray<[string, LocaleKey]> = [
  ['question', 'knowledge.typeQuestion'],
  ['article', 'knowledge.typeReading'],
];
const DIFFICULTIES: readonly CardDifficulty[] = ['easy', 'medium', 'hard'];

const confirmTitle = (card: ReviewCard) => shortTitle(card.question, 24, true);

/** Cards grouped by note, with search, filters, sorting, a new-card form and archive management. */
export function CardsManageView({ cards, onChanged }: { cards: ReviewCard[]; onChanged: () => void }) {
  const { t } = useLocale();
  const [search, setSearch] = useState('');
  const [projectId, setProjectId] = useState(ALL_PROJECTS);
  const [types, setTypes] = useState<ReadonlySet<string>>(() => new Set());
  const [dueToday, setDueToday] = useState(false);
  const [archived, setArchived] = useState(false);
  const [sort, setSort] = useState<CardSort>('new');
  const [open, setOpen] = useState<Dropdown | null>(null);
  const [formOpen, setFormOpen] = useState(false);
  const [question, setQuestion] = useState('');
  const [answer, setAnswer] = useState('');
  const [formProject, setFormProject] = useState('');
  const [difficulty, setDifficulty] = useState<CardDifficulty>('medium');
  const [toArchive, setToArchive] = useState<ReviewCard | null>(null);
  const [toDelete, setToDelete] = useState<ReviewCard | null>(null);
  const [clearOpen, setClearOpen] = useState(false);
  const [resultOpen, setResultOpen] = useState(false);
  const { toast, notify } = useNotify();
  const filters = useRef<HTMLDivElement>(null);
  const answerBox = useRef<HTMLTextAreaElement>(null);
  const questionBox = useRef<HTMLInputElement>(null);

  // rebuilt with each new card list; what a first search or due sort needs is made while the page is idle
  const index = useMemo(() => new CardIndex(cards, cardProjectLookup(DB.notes), () => notesById(DB.notes)), [cards]);
  useEffect(() => warmWhileIdle(index), [index]);
  const archivedCount = index.archivedCount;
  const list = useMemo(() => selectCards(index, { search, projectId, types, dueToday, archived, sort }), [index, search, projectId, types, dueToday, archived, sort]);
  const filterCount = activeFilterCount({ types, dueToday, archived });

  // A press anywhere outside the filter bar closes its drop-down.
  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      if (!filters.current?.contains(e.target as Node)) setOpen(null);
    };
    document.addEventListener('pointerdown', onDown);
    return () => document.removeEventListener('pointerdown', onDown);
  }, [open]);

  const toggle = useCallback((which: Dropdown) => setOpen((o) => (o === which ? null : which)), []);
  const toggleType = (type: string) =>
    setTypes((prev) => {
      const next = new Set(prev);
      if (!next.delete(type)) next.add(type);
      return next;
    });

  const actions = useMemo(
    () => ({
      onArchive: (card: ReviewCard) => setToArchive(card),
      onDelete: (card: ReviewCard) => setToDelete(card),
      onRestore: (card: ReviewCard) => {
        restoreCard(card.id);
        onChanged();
        notify(t('cards.restored'), 'success');
      },
    }),
    [onChanged, notify, t],
  );

  const confirmArchive = () => {
    if (toArchive) archiveCard(toArchive.id);
    setToArchive(null);
    onChanged();
    notify(t('cards.archivedToast'), 'success');
  };
  const confirmDelete = () => {
    if (toDelete) deleteCard(toDelete.id);
    setToDelete(null);
    onChanged();
    notify(t('cards.deletedToast'));
  };
  const confirmClear = () => {
    const removed = deleteCards(DB.reviewCards.filter((c) => c.archived === true).map((c) => c.id));
    setClearOpen(false);
    onChanged();
    notify(t('cards.clearedArchived', { n: removed.length }));
  };

  const create = useCallback(() => {
    const q = question.trim();
    const a = answer.trim();
    if (!q) return notify(t('cards.questionRequired'));
    if (!a) return notify(t('cards.answerRequired'));
    if (!formProject) return notify(t('cards.projectRequired'));
    createIndependentCard({ projectId: formProject, question: q, answer: a, type: 'question', difficulty });
    setQuestion('');
    setAnswer('');
    onChanged();
    setResultOpen(true);
  }, [question, answer, formProject, difficulty, notify, t, onChanged]);

  const onQuestionKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
      e.preventDefault();
      answerBox.current?.focus();
    }
  };
  const onAnswerKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
      e.preventDefault();
      create();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      setFormOpen(false);
    }
  };

  const pickProject = useCallback((id: string) => {
    setProjectId(id);
    setOpen(null);
  }, []);
  const pickSort = useCallback((s: CardSort) => {
    setSort(s);
    setOpen(null);
  }, []);

  return (
    <div className="cards-manage">
      <div className="cards-filters" ref={filters}>
        <label className="cards-search">
          <Search size={15} aria-hidden="true" />
          <input type="search" value={search} placeholder={t('cards.searchPlaceholder')} aria-label={t('cards.searchPlaceholder')} onChange={(e) => setSearch(e.target.value)} />
        </label>

        <ProjectMenu projectId={projectId} open={open === 'project'} onToggle={toggle} onPick={pickProject} />

        <div className="cards-dropdown">
          <button type="button" className={`cards-dropdown-trigger${filterCount > 0 ? ' filtered' : ''}`} aria-expanded={open === 'filter'} onClick={() => toggle('filter')}>
            <Filter size={14} aria-hidden="true" />
            <span className="cards-dropdown-label">{t('cards.filterLabel') + (filterCount > 0 ? ` · ${filterCount}` : '')}</span>
            <ChevronDown size={14} aria-hidden="true" />
          </button>
          {open === 'filter' && (
            <div className="cards-dropdown-panel" role="menu">
              {TYPE_ITEMS.map(([type, key]) => (
                <CheckItem key={type} checked={types.has(type)} onToggle={() => toggleType(type)} label={t(key)} />
              ))}
              <CheckItem checked={dueToday} onToggle={() => setDueToday((x) => !x)} label={t('cards.dueToday')} />
              <CheckItem checked={archived} onToggle={() => setArchived((x) => !x)} label={t('cards.archivedLabel') + (archivedCount > 0 ? ` · ${archivedCount}` : '')} />
              {archivedCount > 0 && (
                <>
                  <div className="cards-dropdown-divider" role="separator" />
                  <button
                    type="button"
                    role="menuitem"
                    className="cards-dropdown-item danger"
                    title={t('cards.clearArchivedHint')}
                    onClick={() => {
                      setOpen(null);
                      setClearOpen(true);
                    }}
                  >
                    <Trash2 size={14} aria-hidden="true" />
                    {t('cards.clearArchived', { n: archivedCount })}
                  </button>
                </>
              )}
            </div>
          )}
        </div>

        <SortMenu sort={sort} open={open === 'sort'} onToggle={toggle} onPick={pickSort} />

        <span className="spacer" />
        <button type="button" className="btn btn-primary btn-sm" aria-expanded={formOpen} onClick={() => {
            setOpen(null);
            setFormOpen((x) => !x);
          }}>
          <Plus size={14} aria-hidden="true" />
          {t('cards.newCard')}
        </button>
      </div>

      {formOpen && (
        <div className="cards-new-form">
          <input
            ref={questionBox}
            className="cards-new-question"
            type="text"
            value={question}
            placeholder={t('capture.quickCard.qPlaceholder')}
            aria-label={t('capture.quickCard.qPlaceholder')}
            onChange={(e) => setQuestion(e.target.value)}
            onKeyDown={onQuestionKey}
            autoFocus
          />
          <textarea
            ref={answerBox}
            className="cards-new-answer"
            rows={3}
            value={answer}
            placeholder={t('capture.quickCard.aPlaceholder')}
            aria-label={t('capture.quickCard.aPlaceholder')}
            onChange={(e) => setAnswer(e.target.value)}
            onKeyDown={onAnswerKey}
          />
          <div className="cards-new-row">
            <select className="cards-new-project" value={formProject} aria-label={t('capture.selectProject')} onChange={(e) => setFormProject(e.target.value)}>
              <option value="">{t('capture.selectProject')}</option>
              {DB.projects.map((root) => [
                <option key={root.id} value={root.id}>
                  {root.name}
                </option>,
                ...(root.children ?? []).map((child) => (
                  <option key={child.id} value={child.id}>
                    {'└ ' + child.name}
                  </option>
                )),
              ])}
            </select>
            <select className="cards-new-difficulty" value={difficulty} aria-label={t('knowledge.difficultyLabel')} onChange={(e) => setDifficulty(e.target.value as CardDifficulty)}>
              {DIFFICULTIES.map((d) => (
                <option key={d} value={d}>
                  {t(`difficulty.${d}`)}
                </option>
              ))}
            </select>
            <span className="cards-new-hint">{t('cards.independentHint')}</span>
            <span className="spacer" />
            <button type="button" className="btn btn-ghost btn-sm" onClick={() => setFormOpen(false)}>
              {t('common.cancel')}
            </button>
            <button type="button" className="btn btn-primary btn-sm" onClick={create}>
              {t('cards.createCard')}
            </button>
          </div>
        </div>
      )}

      {list.groupCount === 0 ? (
        <div className="cards-manage-list cards-empty">
          <span className="cards-empty-icon" aria-hidden="true">
            <Layers size={26} />
          </span>
          {cards.length === 0 ? (
            <>
              <p className="cards-empty-title">{t('cards.emptyTitle')}</p>
              <p className="cards-empty-sub">{t('cards.emptySub')}</p>
            </>
          ) : (
            <p className="cards-empty-title">{t('cards.noMatch')}</p>
          )}
        </div>
      ) : (
        <CardGroupList list={list} actions={actions} />
      )}

      <ConfirmDialog
        open={toArchive !== null}
        danger
        title={t('cards.archiveTitle')}
        message={toArchive ? t('cards.archiveMessage', { title: confirmTitle(toArchive) }) : undefined}
        confirmText={t('cards.confirmArchive')}
        onConfirm={confirmArchive}
        onCancel={() => setToArchive(null)}
      />
      <ConfirmDialog
        open={toDelete !== null}
        danger
        title={t('cards.deleteTitle')}
        message={toDelete ? t('cards.deleteMessage', { title: confirmTitle(toDelete) }) : undefined}
        confirmText={t('cards.permanentDelete')}
        onConfirm={confirmDelete}
        onCancel={() => setToDelete(null)}
      />
      <ConfirmDialog
        open={clearOpen}
        danger
        title={t('cards.clearArchivedTitle', { n: archivedCount })}
        message={t('cards.clearArchivedMessage')}
        confirmText={t('cards.deleteAll')}
        onConfirm={confirmClear}
        onCancel={() => setClearOpen(false)}
      />
      <ResultDialog
        open={resultOpen}
        title={t('knowledge.cardCreatedTitle')}
        message={t('cards.cardCreatedMessage')}
        primaryText={t('cards.createAnother')}
        secondaryText={t('common.done')}
        onPrimary={() => {
          setResultOpen(false);
          // the next card starts at its question
          setTimeout(() => questionBox.current?.focus(), 0);
        }}
        onSecondary={() => {
          setResultOpen(false);
          setFormOpen(false);
        }}
      />
      <Toast message={toast.message} tone={toast.tone} />
    </div>
  );
}

/** Runs the index's preparation in slices of idle time; returns the cancel. */
function warmWhileIdle(index: CardIndex): () => void {
  let timer = 0;
  let stopped = false;
  // WebKit has no idle callback: short slices on a timer instead
  const idle = typeof window.requestIdleCallback === 'function';
  const next = (fn: (budget: number) => void) => {
    timer = idle ? window.requestIdleCallback((d) => fn(d.timeRemaining())) : window.setTimeout(() => fn(8), 40);
  };
  const step = (budget: number) => {
    if (!stopped && index.warm(Math.max(4, budget))) next(step);
  };
  next(step);
  return () => {
    stopped = true;
    if (idle) window.cancelIdleCallback(timer);
    else window.clearTimeout(timer);
  };
}

// The drop-downs render on their own: a change of another filter or of the list leaves them as they are.
const ProjectMenu = memo(function ProjectMenu({ projectId, open, onToggle, onPick }: { projectId: string; open: boolean; onToggle: (d: Dropdown) => void; onPick: (id: string) => void }) {
  const { t } = useLocale();
  const chosenProject = projectId === ALL_PROJECTS ? undefined : projectMap.get(projectId);
  return (
    <div className="cards-dropdown">
      <button type="button" className={`cards-dropdown-trigger${projectId !== ALL_PROJECTS ? ' filtered' : ''}`} aria-expanded={open} onClick={() => onToggle('project')}>
        {chosenProject && <span className="cards-dot" style={{ background: chosenProject.color }} aria-hidden="true" />}
        <span className="cards-dropdown-label">{chosenProject ? chosenProject.name : t('cards.allProjects')}</span>
        <ChevronDown size={14} aria-hidden="true" />
      </button>
      {open && (
        <div className="cards-dropdown-panel" role="menu">
          <button type="button" role="menuitemradio" aria-checked={projectId === ALL_PROJECTS} className={`cards-dropdown-item${projectId === ALL_PROJECTS ? ' active' : ''}`} onClick={() => onPick(ALL_PROJECTS)}>
            {t('cards.allProjects')}
          </button>
          {DB.projects.map((root) => (
            <div key={root.id}>
              <button type="button" role="menuitemradio" aria-checked={projectId === root.id} className={`cards-dropdown-item${projectId === root.id ? ' active' : ''}`} onClick={() => onPick(root.id)}>
                <span className="cards-dot" style={{ background: root.color }} aria-hidden="true" />
                {root.name}
              </button>
              {(root.children ?? []).map((child) => (
                <button key={child.id} type="button" role="menuitemradio" aria-checked={projectId === child.id} className={`cards-dropdown-item child${projectId === child.id ? ' active' : ''}`} onClick={() => onPick(child.id)}>
                  <span className="cards-dot" style={{ background: child.color }} aria-hidden="true" />
                  {child.name}
                </button>
              ))}
            </div>
          ))}
        </div>
      )}
    </div>
  );
});

const SortMenu = memo(function SortMenu({ sort, open, onToggle, onPick }: { sort: CardSort; open: boolean; onToggle: (d: Dropdown) => void; onPick: (s: CardSort) => void }) {
  const { t } = useLocale();
  return (
    <div className="cards-dropdown">
      <button type="button" className="cards-dropdown-trigger" aria-expanded={open} onClick={() => onToggle('sort')}>
        <ArrowUpDown size={14} aria-hidden="true" />
        <span className="cards-dropdown-label">{t(SORT_LABEL[sort])}</span>
        <ChevronDown size={14} aria-hidden="true" />
      </button>
      {open && (
        <div className="cards-dropdown-panel align-end" role="menu">
          {CARD_SORTS.map((s) => (
            <button
              key={s}
              type="button"
              role="menuitemradio"
              aria-checked={sort === s}
              className={`cards-dropdown-item${sort === s ? ' active' : ''}`}
              onClick={() => onPick(s)}
            >
              {t(SORT_LABEL[s])}
            </button>
          ))}
        </div>
      )}
    </div>
  );
});

function CheckItem({ checked, label, onToggle }: { checked: boolean; label: string; onToggle: () => void }) {
  return (
    <button type="button" role="menuitemcheckbox" aria-checked={checked} className={`cards-dropdown-item check${checked ? ' active' : ''}`} onClick={onToggle}>
      <span className="cards-check" aria-hidden="true">
        {checked && <Check size={12} />}
      </span>
      {label}
    </button>
  );
}
