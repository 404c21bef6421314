import { Inbox, Search } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { openSearchPalette } from '../../components/SearchPalette';
import { Toast, type ToastTone } from '../../components/Toast';
import { useNotify } from '../../components/useNotify';
import { hostBridge, isDesktopApp } from '../../lib/host/bridge';
import { tr, useLocale } from '../../lib/i18n';
import { DB, persistDB } from '../../lib/store/db';
import { EXTENSION_IMPORT_EVENT, type ExtensionImportResult } from '../../lib/store/import';
import type { InboxItem } from '../../lib/store/types';
import { IMPORT_FLASH_KEY } from '../frame/import-flash';
import { PageTopbar } from '../frame/PageTopbar';
import { ArchivePanel } from './ArchivePanel';
import { CaptureCompact } from './CaptureCompact';
import { CaptureHero, type OcrState } from './CaptureHero';
import { InboxEditPanel } from './InboxEditPanel';
import { InboxList } from './InboxList';
import { quickItem, shortTitle } from './items';
import './inbox.css';

type View = 'hero' | 'list';

function takeImportFlash(): string | null {
  try {
    const value = sessionStorage.getItem(IMPORT_FLASH_KEY);
    if (value !== null) sessionStorage.removeItem(IMPORT_FLASH_KEY);
    return value;
  } catch {
    return null;
  }
}

export function InboxScreen() {
  const { t } = useLocale();
  const [items, setItems] = useState<InboxItem[]>(() => DB.inboxItems);
  const [view, setView] = useState<View>('hero');
  const [heroText, setHeroText] = useState('');
  const [compactText, setCompactText] = useState('');
  const [editing, setEditing] = useState<InboxItem | null>(null);
  const [archiving, setArchiving] = useState<InboxItem | null>(null);
  const [incoming, setIncoming] = useState('');
  const held = useRef<InboxItem | null>(null);
  const holdTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const { toast, notify, notifyWithAction } = useNotify();

  // One recognition at a time across paste and file; the flag is read at once, not at the next render.
  const ocrBusy = useRef(false);
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState('');
  const ocr: OcrState = {
    busy,
    progress,
    begin: () => {
      if (ocrBusy.current) return false;
      ocrBusy.current = true;
      setBusy(true);
      return true;
    },
    end: () => {
      ocrBusy.current = false;
      setBusy(false);
    },
    setProgress,
  };

  // `changed`: items of the list changed in place (the others are new, moved or gone)
  const commit = useCallback((list: InboxItem[], changed: InboxItem[] = []) => {
    DB.inboxItems = list;
    persistDB(changed);
    setItems(list);
  }, []);

  const addItem = (item: InboxItem, message: string) => {
    commit([item, ...DB.inboxItems]);
    notify(message, 'success');
  };

  const quickCollect = (text: string, clear: (s: string) => void) => {
    if (!text.trim()) return;
    addItem(quickItem(text), tr('inbox.collected'));
    clear('');
  };

  useEffect(() => {
    const bridge = hostBridge();
    if (!isDesktopApp() || !bridge) return;
    return bridge.listen('ocr-result', (payload) => {
      const text = typeof payload === 'string' ? payload.trim() : '';
      if (!text) return notify(tr('inbox.ocrEmpty'));
      setView('hero');
      setIncoming(text);
      notify(tr('inbox.ocrDone'), 'success');
    });
  }, [notify]);

  useEffect(() => {
    const onImport = (e: Event) => {
      setItems(DB.inboxItems);
      const kind = (e as CustomEvent<ExtensionImportResult>).detail?.kind;
      notify(tr(kind === 'card' ? 'extension.cardImported' : 'extension.imported'), 'success');
    };
    window.addEventListener(EXTENSION_IMPORT_EVENT, onImport);
    const flash = takeImportFlash();
    if (flash === 'duplicate') notify(tr('extension.duplicate'));
    else if (flash === 'card') notify(tr('extension.cardImported'), 'success');
    else if (flash !== null) notify(tr('extension.imported'), 'success');
    return () => window.removeEventListener(EXTENSION_IMPORT_EVENT, onImport);
  }, [notify]);

  useEffect(
    () => () => {
      if (holdTimer.current !== null) clearTimeout(holdTimer.current);
    },
    [],
  );

  const undoDelete = () => {
    const item = held.current;
    if (!item) return;
    held.current = null;
    if (holdTimer.current !== null) clearTimeout(holdTimer.current);
    commit([item, ...DB.inboxItems.filter((i) => i.id !== item.id)]);
    notify(tr('inbox.deleteUndone'));
  };

  const remove = (item: InboxItem) => {
    commit(DB.inboxItems.filter((i) => i.id !== item.id));
    held.current = item;
    notifyWithAction(tr('inbox.deleted', { title: shortTitle(item.title) }), { label: tr('common.undo'), onClick: undoDelete });
    if (holdTimer.current !== null) clearTimeout(holdTimer.current);
    // the toast clears itself after the same 5000 ms; the held item goes with it
    holdTimer.current = setTimeout(() => {
      if (held.current === item) held.current = null;
      holdTimer.current = null;
    }, 5000);
  };

  const saveEdit = (next: InboxItem) => {
    commit(
      DB.inboxItems.map((i) => (i.id === next.id ? next : i)),
      [next],
    );
    setEditing(null);
    notify(tr('inbox.saved'), 'success');
  };

  const consumeIncoming = useCallback(() => setIncoming(''), []);

  return (
    <>
      <PageTopbar title={t('inbox.title')}>
        {items.length > 0 && (
          <button
            type="button"
            className={`topbar-inbox-btn${view === 'list' ? ' active' : ''}`}
            aria-pressed={view === 'list'}
            onClick={() => setView((v) => (v === 'hero' ? 'list' : 'hero'))}
          >
            <Inbox size={15} aria-hidden="true" />
            {t('inbox.pending')}
            <span className="topbar-inbox-count">{items.length}</span>
          </button>
        )}
        <button type="button" className="btn btn-ghost btn-icon" title={t('common.search')} aria-label={t('common.search')} onClick={openSearchPalette}>
          <Search size={16} aria-hidden="true" />
        </button>
      </PageTopbar>
      <div className="page-content inbox-page">
        <div className={`capture-area ${view === 'hero' ? 'empty' : 'compact'}`}>
          {view === 'hero' ? (
            <CaptureHero
              text={heroText}
              onTextChange={setHeroText}
              onQuickCollect={(text) => quickCollect(text, setHeroText)}
              onAddItem={addItem}
              notify={(m, tone?: ToastTone) => notify(m, tone)}
              ocr={ocr}
              incoming={incoming}
              onIncomingConsumed={consumeIncoming}
            />
          ) : (
            <CaptureCompact
              text={compactText}
              onTextChange={setCompactText}
              onCollect={(text) => quickCollect(text, setCompactText)}
              onCollapse={() => setView('hero')}
            />
          )}
        </div>
        {view === 'list' && items.length > 0 && (
          <InboxList items={items} onArchive={setArchiving} onEdit={setEditing} onDelete={remove} />
        )}
      </div>
      {editing && <InboxEditPanel key={editing.id} item={editing} onClose={() => setEditing(null)} onSave={saveEdit} notify={notify} />}
      {archiving && (
        <ArchivePanel
          key={archiving.id}
          item={archiving}
          onClose={() => setArchiving(null)}
          onArchived={() => {
            setItems(DB.inboxItems);
            setArchiving(null);
            notify(tr('inbox.archivedToKnowledge'), 'success');
          }}
          notify={notify}
        />
      )}
      <Toast message={toast.message} tone={toast.tone} action={toast.action} />
    </>
  );
}
