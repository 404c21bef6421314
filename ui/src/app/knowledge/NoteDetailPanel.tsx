import { ArrowLeft, BookOpenCheck, Check, Clock, Edit3, Layers, Maximize2, Minimize2, Star, Trash2 } from 'lucide-react';
import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { ResultDialog } from '../../components/ResultDialog';
import { LazyRichTextEditor as RichTextEditor } from '../../components/LazyRichTextEditor';
import { SourceIcon } from '../../components/SourceIcon';
import { Toast } from '../../components/Toast';
import { useNotify } from '../../components/useNotify';
import { track } from '../../lib/cloud/analytics';
import { tr, useLocale } from '../../lib/i18n';
import { htmlToMarkdown, looksLikeHtml, markdownToPlainText } from '../../lib/markdown';
import { DB, genId, persistDB, projectMap } from '../../lib/store/db';
import { createNoteReviewCard } from '../../lib/store/operations';
import type { CardDifficulty, Note, ReviewCard, RootProject } from '../../lib/store/types';
import { noteBodyElement, noteBodyForEditor } from './note-body';
import { NoteBodyView } from './NoteBodyView';
import { relativeDate, shortTitle, splitTags } from './notes';
import { ProjectPicker } from './ProjectPicker';
import { SourcePreview } from './SourcePreview';
import { TagChips } from './TagChips';

const EXCERPT_LENGTH = 100;
const DIFFICULTIES: readonly CardDifficulty[] = ['easy', 'medium', 'hard'];

type CardKind = 'question' | 'article';
interface CardValues {
  type: CardKind;
  question: string;
  answer: string;
  difficulty: CardDifficulty;
}
const EMPTY_CARD: CardValues = { type: 'question', question: '', answer: '', difficulty: 'medium' };

interface EditValues {
  title: string;
  projectId: string;
  tags: string;
  html: string;
}

function editValuesOf(note: Note): EditValues {
  return { title: note.title, projectId: note.projectId, tags: note.tags.join(', '), html: noteBodyForEditor(note.content, note.sourceUrl) };
}

export interface NoteDetailPanelProps {
  note: Note | null;
  open: boolean;
  isNew: boolean;
  projects: readonly RootProject[];
  onClose: () => void;
  /** The note was written; `created` when it was new and is now first in DB.notes. */
  onSaved: (note: Note, created: boolean) => void;
  /** The user confirmed deleting the note. */
  onDelete: (note: Note) => void;
}

// Memoised: a switch of project or a scroll of the list leaves the panel as it is.
export const NoteDetailPanel = memo(function NoteDetailPanel({ note, open, isNew, projects, onClose, onSaved, onDelete }: NoteDetailPanelProps) {
  const { t, locale } = useLocale();
  const [cardMode, setCardMode] = useState(false);
  const [editMode, setEditMode] = useState(false);
  const [fullscreen, setFullscreen] = useState(false);
  const [edit, setEdit] = useState<EditValues>({ title: '', projectId: '', tags: '', html: '' });
  const [tagInput, setTagInput] = useState('');
  const [pickerOpen, setPickerOpen] = useState(false);
  const [card, setCard] = useState<CardValues>(EMPTY_CARD);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [resultOpen, setResultOpen] = useState(false);
  const [version, setVersion] = useState(0);
  const { toast, notify } = useNotify();
  const back = useRef<HTMLButtonElement>(null);

  // Opening, or moving to another note, starts over in view mode; a new note
  // goes straight to its form.
  const noteId = note?.id ?? null;
  useEffect(() => {
    setCardMode(false);
    setFullscreen(false);
    setPickerOpen(false);
    setConfirmDelete(false);
    setResultOpen(false);
    setTagInput('');
    setEditMode(open && isNew);
    if (open && isNew && note) setEdit(editValuesOf(note));
  }, [noteId, open, isNew]); // eslint-disable-line react-hooks/exhaustive-deps

  // Focus moves into the panel while it is open and back to where it was after.
  useEffect(() => {
    if (!open) return;
    const before = document.activeElement;
    back.current?.focus({ preventScroll: true });
    return () => {
      if (before instanceof HTMLElement && before.isConnected) before.focus({ preventScroll: true });
    };
  }, [open]);

  const enterEdit = () => {
    if (!note) return;
    setEdit(editValuesOf(note));
    setTagInput('');
    setEditMode(true);
  };

  const cancelEdit = useCallback(() => {
    setPickerOpen(false);
    if (isNew) onClose();
    else setEditMode(false);
  }, [isNew, onClose]);

  // Escape closes one layer at a time. It listens before the dialogs' own
  // handlers so a dialog open above the panel takes the key alone.
  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.defaultPrevented) return;
      if (document.querySelector('.confirm-dialog, .search-palette')) return;
      e.preventDefault();
      if (pickerOpen) setPickerOpen(false);
      else if (cardMode) setCardMode(false);
      else if (editMode) cancelEdit();
      else if (fullscreen) setFullscreen(false);
      else onClose();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [open, pickerOpen, cardMode, editMode, fullscreen, cancelEdit, onClose]);

  const cards = useMemo<ReviewCard[]>(
    () => (note && !isNew ? DB.reviewCards.filter((c) => c.noteId === note.id) : []),
    [note, isNew, version], // eslint-disable-line react-hooks/exhaustive-deps
  );
  const body = useMemo(
    () => (note && !editMode && !cardMode ? noteBodyElement(note.content, note.sourceUrl) : null),
    // the image text follows the language
    [note?.content, note?.sourceUrl, editMode, cardMode, locale], // eslint-disable-line react-hooks/exhaustive-deps
  );

  if (!note) return <aside className="detail-panel" aria-hidden="true" inert />;

  const saveEdit = () => {
    if (!edit.title.trim()) {
      notify(t('inbox.titleRequired'));
      return;
    }
    note.title = edit.title.trim();
    note.projectId = edit.projectId || note.projectId;
    // a tag still in the input counts: the user typed it
    note.tags = splitTags(edit.tags + ',' + tagInput);
    note.content = looksLikeHtml(edit.html) ? htmlToMarkdown(edit.html) : edit.html;
    if (isNew) {
      note.excerpt = markdownToPlainText(note.content).slice(0, EXCERPT_LENGTH);
      DB.notes.unshift(note);
      void track('note_created', { source: note.source || 'manual' });
    }
    persistDB([note]);
    setTagInput('');
    setPickerOpen(false);
    setEditMode(false);
    onSaved(note, isNew);
    notify(t(isNew ? 'knowledge.noteCreated' : 'knowledge.noteSaved'), 'success');
  };

  const toggleFavorite = () => {
    note.favorite = !note.favorite;
    persistDB([note]);
    onSaved(note, false);
    notify(t(note.favorite ? 'knowledge.favorited' : 'knowledge.unfavorited'), 'success');
  };

  const reviewWholeNote = () => {
    createNoteReviewCard(note);
    setVersion((v) => v + 1);
    notify(t('knowledge.readingCardCreated'), 'success');
  };

  const enterCardMode = () => {
    setCard(EMPTY_CARD);
    setCardMode(true);
  };

  const saveCard = () => {
    if (!card.question.trim()) return notify(t('knowledge.questionRequired'));
    if (!card.answer.trim()) return notify(t('knowledge.answerRequired'));
    const created: ReviewCard = {
      id: genId('rc'),
      noteId: note.id,
      noteTitle: note.title,
      type: card.type,
      question: card.question,
      answer: card.answer,
      difficulty: card.difficulty,
      lastReview: tr('knowledge.cardNew'),
      nextReview: tr('time.today'),
      repetitions: 0,
      easeFactor: 2.5,
      intervalDays: 0,
      nextReviewDate: new Date().toISOString(),
    };
    DB.reviewCards.push(created);
    persistDB([]);
    void track('card_created', { type: created.type });
    setVersion((v) => v + 1);
    setResultOpen(true);
  };

  const insertIntoAnswer = (text: string) => setCard((c) => ({ ...c, answer: c.answer ? c.answer + '\n' + text : text }));

  const project = projectMap.get(note.projectId);
  const title = cardMode ? t('knowledge.cardModeTitle') : editMode ? t(isNew ? 'knowledge.newNoteTitle' : 'knowledge.editNoteTitle') : t('knowledge.noteDetailTitle');
  const classes = ['detail-panel', open && 'open', editMode && 'edit-mode', cardMode && 'card-mode', fullscreen && !editMode && 'fullscreen-mode'].filter(Boolean).join(' ');
  const question = card.type === 'question';

  // The dialogs and the toast sit outside the panel: its slide-in transform
  // would otherwise pin their fixed layers to the panel.
  return (
    <>
    <aside className={classes} role="dialog" aria-label={title} aria-hidden={!open} inert={!open}>
      <header className="detail-topbar">
        <button type="button" ref={back} className="btn btn-ghost btn-icon" title={t('capture.stage.back')} aria-label={t('capture.stage.back')} onClick={onClose}>
          <ArrowLeft size={16} aria-hidden="true" />
        </button>
        <h2 className="detail-topbar-title">{title}</h2>
        <div className="spacer" />
        {cardMode ? (
          <>
            <button type="button" className="btn btn-primary btn-sm" onClick={saveCard}>
              <Check size={14} aria-hidden="true" />
              {t('knowledge.saveCard')}
            </button>
            <button type="button" className="btn btn-ghost btn-sm" onClick={() => setCardMode(false)}>
              {t('knowledge.cancelCard')}
            </button>
          </>
        ) : editMode ? (
          <>
            <button type="button" className="btn btn-ghost btn-sm" onClick={cancelEdit}>
              {t('knowledge.cancelEdit')}
            </button>
            <button type="button" className="btn btn-primary btn-sm" onClick={saveEdit}>
              {t('common.save')}
            </button>
          </>
        ) : (
          <>
            <button
              type="button"
              className={`btn btn-ghost btn-icon detail-fav${note.favorite ? ' on' : ''}`}
              title={t(note.favorite ? 'knowledge.unfavorite' : 'knowledge.favorite')}
              aria-label={t(note.favorite ? 'knowledge.unfavorite' : 'knowledge.favorite')}
              aria-pressed={note.favorite}
              onClick={toggleFavorite}
            >
              <Star size={16} fill={note.favorite ? 'currentColor' : 'none'} aria-hidden="true" />
            </button>
            <button type="button" className="btn btn-outline btn-sm" onClick={enterCardMode}>
              <Layers size={14} aria-hidden="true" />
              {t('knowledge.makeCard')}
            </button>
            <button type="button" className="btn btn-outline btn-sm" onClick={enterEdit}>
              <Edit3 size={14} aria-hidden="true" />
              {t('common.edit')}
            </button>
            <button
              type="button"
              className="btn btn-ghost btn-icon"
              title={t(fullscreen ? 'knowledge.exitFullscreen' : 'knowledge.fullscreen')}
              aria-label={t(fullscreen ? 'knowledge.exitFullscreen' : 'knowledge.fullscreen')}
              aria-pressed={fullscreen}
              onClick={() => setFullscreen((f) => !f)}
            >
              {fullscreen ? <Minimize2 size={16} aria-hidden="true" /> : <Maximize2 size={16} aria-hidden="true" />}
            </button>
            <button
              type="button"
              className="btn btn-ghost btn-icon detail-delete"
              title={t('knowledge.deleteNote')}
              aria-label={t('knowledge.deleteNote')}
              disabled={isNew}
              onClick={() => setConfirmDelete(true)}
            >
              <Trash2 size={16} aria-hidden="true" />
            </button>
          </>
        )}
      </header>

      <div className="detail-body">
        {cardMode ? (
          <div className="card-split">
            <div className="card-split-form">
              <p className="card-split-hint">{t('knowledge.cardSplitHint')}</p>
              <p className="card-linked">
                {t('knowledge.linkedNote')}: <strong>{note.title}</strong>
              </p>
              <div className="card-type" role="radiogroup" aria-label={t('knowledge.cardType')}>
                {(['question', 'article'] as const).map((k) => (
                  <button
                    key={k}
                    type="button"
                    role="radio"
                    aria-checked={card.type === k}
                    className={`card-type-opt${card.type === k ? ' active' : ''}`}
                    onClick={() => setCard((c) => ({ ...c, type: k }))}
                  >
                    {t(k === 'question' ? 'knowledge.typeQuestion' : 'knowledge.typeReading')}
                  </button>
                ))}
              </div>
              <label className="kb-field">
                <span className="kb-label">{t(question ? 'knowledge.question' : 'knowledge.titleField')}</span>
                <input
                  className="kb-input card-question"
                  type="text"
                  value={card.question}
                  placeholder={t(question ? 'knowledge.qPlaceholder' : 'knowledge.readingPlaceholder')}
                  onChange={(e) => setCard((c) => ({ ...c, question: e.target.value }))}
                />
              </label>
              <label className="kb-field">
                <span className="kb-label">{t(question ? 'knowledge.answer' : 'knowledge.keyPoints')}</span>
                <textarea
                  className="kb-input card-answer"
                  value={card.answer}
                  placeholder={t(question ? 'knowledge.aPlaceholder' : 'knowledge.readingAnswerPlaceholder')}
                  onChange={(e) => setCard((c) => ({ ...c, answer: e.target.value }))}
                />
              </label>
              <div className="kb-field">
                <span className="kb-label">{t('knowledge.initialDifficulty')}</span>
                <div className="card-type" role="radiogroup" aria-label={t('knowledge.initialDifficulty')}>
                  {DIFFICULTIES.map((d) => (
                    <button
                      key={d}
                      type="button"
                      role="radio"
                      aria-checked={card.difficulty === d}
                      className={`card-type-opt diff-${d}${card.difficulty === d ? ' active' : ''}`}
                      onClick={() => setCard((c) => ({ ...c, difficulty: d }))}
                    >
                      {t(`difficulty.${d}`)}
                    </button>
                  ))}
                </div>
              </div>
            </div>
            <SourcePreview note={note} onCopied={() => notify(t('knowledge.copied'), 'success')} onInsert={insertIntoAnswer} />
          </div>
        ) : editMode ? (
          <div className="edit-form">
            <input
              className="edit-title"
              type="text"
              value={edit.title}
              placeholder={t('common.untitled')}
              aria-label={t('knowledge.titleField')}
              onChange={(e) => setEdit((v) => ({ ...v, title: e.target.value }))}
            />
            <div className="edit-row">
              <ProjectPicker projects={projects} value={edit.projectId} onChange={(id) => setEdit((v) => ({ ...v, projectId: id }))} open={pickerOpen} onOpen={setPickerOpen} />
              <TagChips value={edit.tags} onChange={(tags) => setEdit((v) => ({ ...v, tags }))} input={tagInput} onInput={setTagInput} />
            </div>
            <RichTextEditor content={edit.html} onChange={(html) => setEdit((v) => ({ ...v, html }))} onSubmitShortcut={saveEdit} />
          </div>
        ) : (
          <article className="detail-view">
            <div className="detail-meta">
              <span className="detail-badge">
                <span className="tree-dot" style={{ background: project?.color ?? '#ccc' }} aria-hidden="true" />
                {project?.name ?? t('knowledge.uncategorized')}
              </span>
              <span className="detail-badge">
                <SourceIcon source={note.source} size={12} />
                {t(`source.${note.source}`)}
              </span>
              <span className="detail-date">
                <Clock size={12} aria-hidden="true" />
                {relativeDate(note.createdAt, locale)}
              </span>
            </div>
            <h1 className="detail-title">{note.title || t('common.untitled')}</h1>
            {note.tags.length > 0 && (
              <div className="detail-tags">
                {note.tags.map((tag, i) => (
                  <span className="note-tag" key={i}>
                    {tag}
                  </span>
                ))}
              </div>
            )}
            {body && <NoteBodyView className="note-body" body={body} />}
            <section className="detail-cards">
              <div className="detail-cards-head">
                <h3>
                  {t('knowledge.reviewCards')} <span className="detail-cards-count">{t('knowledge.cardCount', { n: cards.length })}</span>
                </h3>
                <button type="button" className="btn btn-outline btn-sm" title={t('knowledge.reviewWholeNoteHint')} onClick={reviewWholeNote}>
                  <BookOpenCheck size={14} aria-hidden="true" />
                  {t('knowledge.reviewWholeNote')}
                </button>
              </div>
              {cards.length === 0 ? (
                <p className="detail-cards-empty">{t('knowledge.noCardsYet')}</p>
              ) : (
                <ul className="detail-card-list">
                  {cards.map((c) => (
                    <li className="detail-card" key={c.id}>
                      <span className={`detail-card-mark${c.type === 'question' ? '' : ' reading'}`}>{t(c.type === 'question' ? 'knowledge.cardIconQ' : 'knowledge.cardIconR')}</span>
                      <div className="detail-card-text">
                        <p className="detail-card-q">{c.question}</p>
                        <p className="detail-card-a">{c.answer}</p>
                        <p className="detail-card-meta">
                          {t('knowledge.difficultyLabel')}: {t(`difficulty.${c.difficulty}`)} · {t('knowledge.lastReviewLabel')}: {c.lastReview}
                        </p>
                      </div>
                    </li>
                  ))}
                </ul>
              )}
            </section>
          </article>
        )}
      </div>
    </aside>

      <ConfirmDialog
        open={confirmDelete}
        danger
        title={t('knowledge.deleteNoteTitle')}
        message={
          cards.length > 0
            ? t('knowledge.deleteNoteMessageWithCards', { title: shortTitle(note.title), cards: cards.length })
            : t('knowledge.deleteNoteMessage', { title: shortTitle(note.title) })
        }
        confirmText={t('knowledge.confirmDelete')}
        onConfirm={() => {
          setConfirmDelete(false);
          onDelete(note);
        }}
        onCancel={() => setConfirmDelete(false)}
      />
      <ResultDialog
        open={resultOpen}
        title={t('knowledge.cardCreatedTitle')}
        message={t('knowledge.cardCreatedMessage')}
        primaryText={t('knowledge.continueCard')}
        secondaryText={t('common.done')}
        onPrimary={() => {
          setResultOpen(false);
          setCard(EMPTY_CARD);
        }}
        onSecondary={() => {
          setResultOpen(false);
          setCardMode(false);
        }}
      />
      <Toast message={toast.message} tone={toast.tone} />
    </>
  );
});
