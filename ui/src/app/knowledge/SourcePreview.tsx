import { useMemo, type MouseEvent } from 'react';
import { useLocale } from '../../lib/i18n';
import type { Note } from '../../lib/store/types';
import { renderSourcePreview } from './note-body';
import { NoteBodyView } from './NoteBodyView';

export interface SourcePreviewProps {
  note: Note;
  onCopied: () => void;
  onInsert: (text: string) => void;
}

/** The note beside the card form, each block with copy and insert. */
export function SourcePreview({ note, onCopied, onInsert }: SourcePreviewProps) {
  const { t, locale } = useLocale();
  const body = useMemo(
    () => renderSourcePreview(note.content, note.sourceUrl, { copy: t('knowledge.copy'), insert: t('knowledge.insert') }),
    // labels follow the language
    [note.content, note.sourceUrl, locale], // eslint-disable-line react-hooks/exhaustive-deps
  );

  // One listener for every block's buttons; the body's own markup holds no handlers.
  const onClick = (e: MouseEvent<HTMLDivElement>) => {
    const button = (e.target as HTMLElement).closest<HTMLButtonElement>('button[data-act]');
    if (!button || !e.currentTarget.contains(button)) return;
    const text = body.texts[Number(button.dataset.block)];
    if (text === undefined) return;
    if (button.dataset.act === 'insert') {
      onInsert(text);
      return;
    }
    // no clipboard (an insecure origin, a denied permission): nothing happens
    try {
      navigator.clipboard?.writeText(text).then(onCopied, () => {});
    } catch {
      // same
    }
  };

  return (
    <div className="card-src">
      <h3 className="card-src-title">{note.title || t('common.untitled')}</h3>
      <p className="card-src-hint">{t('knowledge.sourcePreviewHint')}</p>
      <NoteBodyView className="card-src-body note-body" body={body.body} onClick={onClick} />
    </div>
  );
}
