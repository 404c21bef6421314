import { useRef, useState } from 'react';
import { useEscape } from '../../components/useEscape';
import { tr, useLocale } from '../../lib/i18n';
import { htmlToMarkdown, looksLikeHtml, markdownToPlainText } from '../../lib/markdown';
import type { InboxItem } from '../../lib/store/types';
import { InboxPanel } from './InboxPanel';
import { itemBodyHtml } from './items';

const SOURCES = [
  { value: 'web', label: () => tr('source.web') },
  { value: 'manual', label: () => tr('source.manual') },
  { value: 'markdown', label: () => 'Markdown' },
  { value: 'ai', label: () => 'AI' },
] as const;

export interface InboxEditPanelProps {
  item: InboxItem;
  onClose: () => void;
  /** Gets the changed copy; the screen stores it. */
  onSave: (item: InboxItem) => void;
  notify: (message: string) => void;
}

export function InboxEditPanel({ item, onClose, onSave, notify }: InboxEditPanelProps) {
  const { t } = useLocale();
  const [title, setTitle] = useState(item.title);
  const [source, setSource] = useState<string>(item.source);
  const [url, setUrl] = useState(item.url ?? '');
  const [initial] = useState(() => itemBodyHtml(item, looksLikeHtml));
  const html = useRef(initial);
  useEscape(true, onClose);

  const save = () => {
    const markdown = htmlToMarkdown(html.current);
    if (!title.trim()) return notify(tr('inbox.titleRequired'));
    const next: InboxItem = { ...item, title, excerpt: markdownToPlainText(markdown), mdContent: markdown, source };
    if (source === 'web') next.url = url;
    else delete next.url;
    onSave(next);
  };

  return (
    <InboxPanel
      heading={t('inbox.editTitle')}
      actionText={t('common.save')}
      onAction={save}
      onClose={onClose}
      title={title}
      onTitleChange={setTitle}
      initialHtml={initial}
      onBodyChange={(h) => (html.current = h)}
      row={
        <>
          <label>
            <span>{t('common.source')}</span>
            <select value={source} onChange={(e) => setSource(e.target.value)}>
              {SOURCES.map((s) => (
                <option key={s.value} value={s.value}>
                  {s.label()}
                </option>
              ))}
            </select>
          </label>
          {source === 'web' && (
            <label className="grow">
              <span>{t('common.link')}</span>
              <input type="url" value={url} placeholder="https://" onChange={(e) => setUrl(e.target.value)} />
            </label>
          )}
        </>
      }
    />
  );
}
