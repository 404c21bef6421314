import { ArrowLeft } from 'lucide-react';
import { useRef, useState } from 'react';
import { RichTextEditor } from '../../components/RichTextEditor';
import { useEscape } from '../../components/useEscape';
import { useOverlayDismiss } from '../../components/useOverlayDismiss';
import { tr, useLocale } from '../../lib/i18n';
import { htmlToMarkdown, looksLikeHtml, markdownToPlainText } from '../../lib/markdown';
import type { InboxItem } from '../../lib/store/types';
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
  const overlay = useOverlayDismiss(onClose);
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
    <div className="inbox-edit-overlay" {...overlay}>
      <div className="inbox-edit-panel" role="dialog" aria-modal="true" aria-label={t('inbox.editTitle')}>
        <div className="inbox-panel-topbar">
          <button type="button" className="btn btn-ghost btn-icon" aria-label={t('capture.stage.back')} onClick={onClose}>
            <ArrowLeft size={16} aria-hidden="true" />
          </button>
          <h2>{t('inbox.editTitle')}</h2>
          <div className="spacer" />
          <button type="button" className="btn btn-primary btn-sm inbox-panel-save" onClick={save}>
            {t('common.save')}
          </button>
        </div>
        <div className="inbox-panel-body">
          <input className="inbox-panel-title" value={title} placeholder={t('common.untitled')} aria-label={t('common.untitled')} onChange={(e) => setTitle(e.target.value)} />
          <div className="inbox-panel-row">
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
          </div>
          <RichTextEditor content={initial} onChange={(h) => (html.current = h)} />
        </div>
      </div>
    </div>
  );
}
