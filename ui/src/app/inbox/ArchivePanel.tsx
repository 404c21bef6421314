import { X } from 'lucide-react';
import { useRef, useState } from 'react';
import { useEscape } from '../../components/useEscape';
import { track } from '../../lib/cloud/analytics';
import { tr, useLocale } from '../../lib/i18n';
import { absolutizeMarkdownImages, htmlToMarkdown, looksLikeHtml, markdownToPlainText } from '../../lib/markdown';
import { DB, genId, persistDB } from '../../lib/store/db';
import type { InboxItem, Note } from '../../lib/store/types';
import { InboxPanel } from './InboxPanel';
import { itemBodyHtml, utcMinute } from './items';
import { ProjectDropdown } from './ProjectDropdown';

export interface ArchivePanelProps {
  item: InboxItem;
  onClose: () => void;
  /** Called after the note is stored and the item marked archived. */
  onArchived: () => void;
  notify: (message: string) => void;
}

/** Files an inbox item as a note; the item stays in the inbox, archived. */
export function fileNote(item: InboxItem, input: { title: string; projectId: string; tags: string[]; markdown: string }, now: Date = new Date()): Note {
  const sourceUrl = item.source === 'web' && item.url ? item.url : undefined;
  const content = sourceUrl ? absolutizeMarkdownImages(input.markdown, sourceUrl) : input.markdown;
  const note: Note = {
    id: genId('n'),
    title: input.title.trim(),
    excerpt: (markdownToPlainText(input.markdown) || markdownToPlainText(content)).slice(0, 120),
    source: item.source,
    projectId: input.projectId,
    tags: input.tags,
    status: 'archived',
    createdAt: utcMinute(now),
    favorite: false,
    content,
  };
  if (sourceUrl) note.sourceUrl = sourceUrl;
  DB.notes = [note, ...DB.notes];
  DB.inboxItems = DB.inboxItems.map((i) => (i.id === item.id ? { ...i, status: 'archived' } : i));
  persistDB([]);
  void track('note_created', { source: item.source });
  return note;
}

export function ArchivePanel({ item, onClose, onArchived, notify }: ArchivePanelProps) {
  const { t } = useLocale();
  const [title, setTitle] = useState(item.title);
  const [projectId, setProjectId] = useState('');
  const [dropdownOpen, setDropdownOpen] = useState(false);
  const [tags, setTags] = useState<string[]>([]);
  const [tagText, setTagText] = useState('');
  const [initial] = useState(() => itemBodyHtml(item, looksLikeHtml));
  const html = useRef(initial);
  useEscape(true, () => (dropdownOpen ? setDropdownOpen(false) : onClose()));

  const addTag = () => {
    const tag = tagText.trim();
    if (tag && !tags.includes(tag)) setTags([...tags, tag]);
    setTagText('');
  };

  const archive = () => {
    const markdown = htmlToMarkdown(html.current);
    if (!title.trim()) return notify(tr('inbox.titleRequired'));
    if (!projectId) return notify(tr('inbox.projectRequired'));
    fileNote(item, { title, projectId, tags, markdown });
    onArchived();
  };

  return (
    <InboxPanel
      className="archive-panel"
      heading={t('inbox.archiveToKnowledge')}
      actionText={t('inbox.archiveBtn')}
      onAction={archive}
      onClose={onClose}
      title={title}
      onTitleChange={setTitle}
      initialHtml={initial}
      onBodyChange={(h) => (html.current = h)}
      row={
        <>
          <ProjectDropdown value={projectId} onChange={setProjectId} open={dropdownOpen} onOpenChange={setDropdownOpen} />
          <div className="tag-input grow">
            {tags.map((tag) => (
              <span key={tag} className="tag-chip">
                {tag}
                <button type="button" aria-label={`${t('common.delete')} ${tag}`} onClick={() => setTags(tags.filter((x) => x !== tag))}>
                  <X size={12} aria-hidden="true" />
                </button>
              </span>
            ))}
            <input
              value={tagText}
              placeholder={tags.length === 0 ? t('common.addTag') : ''}
              aria-label={t('common.tags')}
              onChange={(e) => setTagText(e.target.value)}
              onKeyDown={(e) => {
                if ((e.key === 'Enter' || e.key === ',') && !e.nativeEvent.isComposing) {
                  e.preventDefault();
                  addTag();
                } else if (e.key === 'Backspace' && !tagText && tags.length > 0) setTags(tags.slice(0, -1));
              }}
            />
          </div>
        </>
      }
    />
  );
}
