import { Plus, Search } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useLocation, useSearchParams } from 'react-router';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { maskIconClass } from '../../components/mask-icon';
import { openSearchPalette } from '../../components/SearchPalette';
import { Toast } from '../../components/Toast';
import { useNotify } from '../../components/useNotify';
import { getLocale, trIn, useLocale } from '../../lib/i18n';
import { DB, projectMap } from '../../lib/store/db';
import { createProject, deleteNoteReversible, deleteProjectCascade, getProjectDeleteStats, undoDeleteNote, type NoteDeletion } from '../../lib/store/operations';
import type { Note, Project } from '../../lib/store/types';
import { PageTopbar } from '../frame/PageTopbar';
import { NewProjectDialog, type NewProjectValues } from './NewProjectDialog';
import { NoteDetailPanel } from './NoteDetailPanel';
import { NoteList } from './NoteList';
import { noteIndex, selectNotes } from './note-index';
import { newNoteDraft, parentOf, type NoteTab } from './notes';
import { ProjectTree } from './ProjectTree';
import './knowledge.css';

// The first project of the built-in demonstration collection starts open.
const INITIALLY_EXPANDED = 'p1';

// one element each (see mask-icon.ts)
const NEW_NOTE_ICON = <span className={maskIconClass(Plus, 14)} aria-hidden="true" />;
const SEARCH_ICON = <span className={maskIconClass(Search, 16)} aria-hidden="true" />;
const NEW_PROJECT_ICON = <span className={maskIconClass(Plus, 15)} aria-hidden="true" />;

export function KnowledgeScreen() {
  const { t } = useLocale();
  const [projectsVersion, setProjectsVersion] = useState(0);
  const [notesVersion, setNotesVersion] = useState(0);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set([INITIALLY_EXPANDED]));
  const [selected, setSelected] = useState<string | null>(null);
  const [tab, setTab] = useState<NoteTab>('all');
  const [openNote, setOpenNote] = useState<Note | null>(null);
  const [panelOpen, setPanelOpen] = useState(false);
  const [isNew, setIsNew] = useState(false);
  const [newProjectOpen, setNewProjectOpen] = useState(false);
  const [projectToDelete, setProjectToDelete] = useState<Project | null>(null);
  const { toast, notify, notifyWithAction } = useNotify();
  const held = useRef<NoteDeletion | null>(null);
  const heldTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [params] = useSearchParams();
  const noteParam = params.get('note');
  // a link to the note already in the address opens it again
  const { key: locationKey } = useLocation();

  const projects = useMemo(() => [...DB.projects], [projectsVersion]); // eslint-disable-line react-hooks/exhaustive-deps
  // ordered once per change of the notes; a switch of project only merges that project's lists
  const index = useMemo(() => noteIndex(DB.notes), [notesVersion, projectsVersion]); // eslint-disable-line react-hooks/exhaustive-deps
  // made again on every change of the notes: the index is kept across changes
  // that keep the order, a favourite among them, which the favourites list shows
  const lists = useMemo(() => selectNotes(index, projects, selected), [index, projects, selected, notesVersion]); // eslint-disable-line react-hooks/exhaustive-deps
  const shown = tab === 'favorites' ? lists.favorites : lists.all;
  const refreshNotes = () => setNotesVersion((v) => v + 1);
  const refreshProjects = () => setProjectsVersion((v) => v + 1);

  const expand = (id: string) => setExpanded((s) => (s.has(id) ? s : new Set(s).add(id)));
  // stable, so tree rows that did not change skip their render
  const toggle = useCallback(
    (id: string) =>
      setExpanded((s) => {
        const next = new Set(s);
        if (!next.delete(id)) next.add(id);
        return next;
      }),
    [],
  );

  const openInPanel = useCallback((note: Note) => {
    setOpenNote(note);
    setIsNew(false);
    setPanelOpen(true);
  }, []);

  // `?note=` opens that note, selects its project and shows it in the tree.
  useEffect(() => {
    if (!noteParam) return;
    const note = DB.notes.find((n) => n.id === noteParam);
    if (!note) return;
    openInPanel(note);
    if (projectMap.has(note.projectId)) {
      setSelected(note.projectId);
      const parent = parentOf(DB.projects, note.projectId);
      if (parent) expand(parent.id);
    }
  }, [noteParam, locationKey, openInPanel]);

  // Leaving the screen drops the held undo; the deletion stays.
  useEffect(
    () => () => {
      if (heldTimer.current !== null) clearTimeout(heldTimer.current);
      held.current = null;
    },
    [],
  );

  const closePanel = useCallback(() => {
    setPanelOpen(false);
    // a draft never saved is gone with the panel
    if (isNew) setOpenNote(null);
    setIsNew(false);
  }, [isNew]);

  // read through a ref, so the top bar stays the same element from one selection to the next
  const selectedNow = useRef(selected);
  selectedNow.current = selected;
  const startNewNote = useCallback(() => {
    setOpenNote(newNoteDraft(selectedNow.current, DB.projects));
    setIsNew(true);
    setPanelOpen(true);
  }, []);
  const openNewProject = useCallback(() => setNewProjectOpen(true), []);

  const onSaved = useCallback((_note: Note, created: boolean) => {
    if (created) setIsNew(false);
    refreshNotes();
  }, []);

  const onDeleteNote = useCallback(
    (note: Note) => {
      const deletion = deleteNoteReversible(note.id);
      if (!deletion) return;
      setPanelOpen(false);
      setOpenNote(null);
      refreshNotes();
      held.current = deletion;
      if (heldTimer.current !== null) clearTimeout(heldTimer.current);
      // The toast clears itself after 5 s; the held deletion goes with it
      // unless a newer one took its place.
      heldTimer.current = setTimeout(() => {
        if (held.current === deletion) held.current = null;
        heldTimer.current = null;
      }, 5000);
      const undo = () => {
        if (held.current !== deletion) return;
        undoDeleteNote(deletion);
        held.current = null;
        refreshNotes();
        notify(t('knowledge.noteDeleteUndone'), 'success');
      };
      const message = deletion.cards.length ? t('knowledge.noteDeletedWithCards', { n: deletion.cards.length }) : t('knowledge.noteDeleted');
      notifyWithAction(message, { label: t('common.undo'), onClick: undo });
    },
    [notify, notifyWithAction, t],
  );

  const onCreateProject = useCallback(
    (values: NewProjectValues) => {
      const project = createProject(values);
      if (values.parentId) expand(values.parentId);
      setSelected(project.id);
      setNewProjectOpen(false);
      refreshProjects();
      notify(t('knowledge.projectCreated', { name: project.name }), 'success');
    },
    [notify, t],
  );
  const cancelNewProject = useCallback(() => setNewProjectOpen(false), []);

  const deleteStats = projectToDelete ? getProjectDeleteStats(projectToDelete.id) : null;
  const confirmDeleteProject = () => {
    const project = projectToDelete;
    if (!project) return;
    const removed = deleteProjectCascade(project.id);
    if (selected && !projectMap.has(selected)) setSelected(null);
    // the open note may have gone with its project
    if (openNote && !isNew && !DB.notes.includes(openNote)) {
      setPanelOpen(false);
      setOpenNote(null);
    }
    setProjectToDelete(null);
    refreshProjects();
    refreshNotes();
    notify(t('knowledge.projectDeleted', { name: project.name, projects: removed.projects, notes: removed.notes, cards: removed.cards }));
  };

  // The bar and the column head show nothing that a switch of project changes;
  // a change of language makes them again. The live language, not the hook's
  // state, which catches up only after the first paint.
  const shownLocale = getLocale();
  const topbar = useMemo(
    () => (
      <PageTopbar title={trIn(shownLocale, 'sidebar.nav.knowledge')}>
        <button type="button" className="btn btn-primary btn-sm" onClick={startNewNote}>
          {NEW_NOTE_ICON}
          {trIn(shownLocale, 'knowledge.newNote')}
        </button>
        <button type="button" className="btn btn-outline btn-sm" onClick={openNewProject}>
          {trIn(shownLocale, 'knowledge.newProject')}
        </button>
        <button type="button" className="btn btn-ghost btn-icon" title={trIn(shownLocale, 'common.search')} aria-label={trIn(shownLocale, 'common.search')} onClick={openSearchPalette}>
          {SEARCH_ICON}
        </button>
      </PageTopbar>
    ),
    [shownLocale, startNewNote, openNewProject],
  );
  const sidebarHead = useMemo(
    () => (
      <div className="kb-sidebar-head">
        <h2>{trIn(shownLocale, 'common.project')}</h2>
        <button type="button" className="btn btn-ghost btn-icon" title={trIn(shownLocale, 'knowledge.newProject')} aria-label={trIn(shownLocale, 'knowledge.newProject')} onClick={openNewProject}>
          {NEW_PROJECT_ICON}
        </button>
      </div>
    ),
    [shownLocale, openNewProject],
  );

  return (
    <>
      {topbar}
      <div className="kb-layout">
        <nav className="kb-sidebar" aria-label={t('common.project')}>
          {sidebarHead}
          <ProjectTree
            projects={projects}
            totalNotes={DB.notes.length}
            counts={index.counts}
            selected={selected}
            expanded={expanded}
            onSelect={setSelected}
            onToggle={toggle}
            onDelete={setProjectToDelete}
          />
        </nav>
        <section className="kb-main">
          <div className="kb-tabs" role="tablist">
            {(['all', 'favorites'] as const).map((k) => (
              <button key={k} type="button" role="tab" aria-selected={tab === k} className={`kb-tab${tab === k ? ' active' : ''}`} onClick={() => setTab(k)}>
                {t(k === 'all' ? 'knowledge.tabAll' : 'knowledge.tabFavorites')}
                <span className="kb-tab-count">{k === 'all' ? lists.all.length : lists.favorites.length}</span>
              </button>
            ))}
          </div>
          <NoteList notes={shown} listKey={`${selected ?? ''}:${tab}`} activeId={openNote && !isNew ? openNote.id : null} onOpen={openInPanel} />
        </section>
      </div>
      <div className={`detail-overlay${panelOpen ? ' open' : ''}`} onClick={closePanel} aria-hidden="true" />
      <NoteDetailPanel note={openNote} open={panelOpen} isNew={isNew} projects={projects} onClose={closePanel} onSaved={onSaved} onDelete={onDeleteNote} />
      <NewProjectDialog open={newProjectOpen} projects={projects} onCreate={onCreateProject} onCancel={cancelNewProject} />
      <ConfirmDialog
        open={!!projectToDelete}
        danger
        title={t('knowledge.deleteProjectTitle', { name: projectToDelete?.name ?? '' })}
        message={deleteStats ? t('knowledge.deleteProjectMessage', { projects: deleteStats.projects - 1, notes: deleteStats.notes, cards: deleteStats.cards }) : undefined}
        confirmText={t('knowledge.confirmDelete')}
        onConfirm={confirmDeleteProject}
        onCancel={() => setProjectToDelete(null)}
      />
      <Toast message={toast.message} tone={toast.tone} action={toast.action} />
    </>
  );
}
