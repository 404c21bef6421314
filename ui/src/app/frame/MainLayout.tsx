import { AlertTriangle, X } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { Outlet, useLocation } from 'react-router';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { preloadRichTextEditor } from '../../components/LazyRichTextEditor';
import { SearchPalette } from '../../components/SearchPalette';
import { initAuthSync } from '../../lib/cloud/auth';
import { AUTH_CHANGE_EVENT, getAuthUser, type AuthUser } from '../../lib/cloud/session';
import { pullCloudIfNewer } from '../../lib/cloud/sync';
import { isDesktopApp } from '../../lib/host/bridge';
import { serveAccurateRelay } from '../../lib/ocr/accurate/relay';
import { applyLocale, getLocale, getThemeMode, THEME_CHANGE_EVENT, useLocale, type Locale, type ThemeMode } from '../../lib/i18n';
import { ensureDBHydrated, flushDB, getStoreHealth, STORE_SAVE_FAILED_EVENT, type StoreSaveFailure } from '../../lib/store/db';
import { EXTENSION_IMPORT_EVENT, handleUrlImport, initExtensionImportListener } from '../../lib/store/import';
import { applyDefaultLocaleNames, dismissSampleData, importSampleData, shouldPromptSampleData } from '../../lib/store/sample';
import { writeSession } from '../../lib/store/storage';
import { BootPlaceholder } from '../BootPlaceholder';
import { preloadFrameScreensWhenIdle, preloadScreen } from '../screens';
import { downloadKeptCopy, exportBackup } from './export';
import { IMPORT_FLASH_KEY } from './import-flash';
import { NAV_ITEMS, NavSidebar } from './NavSidebar';
import './frame.css';

// Steps that run once per document load, whatever React does with effects.
let urlImportDone = false;

/** Leaves the document once the last change is on disk. */
function reloadDocument(): void {
  void flushDB().finally(() => window.location.reload());
}

export function MainLayout() {
  const { t } = useLocale();
  // Re-render on every navigation so the due count is fresh.
  useLocation();
  const [ready, setReady] = useState(false);
  const [sampleOpen, setSampleOpen] = useState(false);
  const [promptLocale, setPromptLocale] = useState<Locale>('zh');
  const [collapsed, setCollapsed] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [user, setUser] = useState<AuthUser | null>(null);
  const [themeMode, setThemeMode] = useState<ThemeMode>('system');
  const [saveFailure, setSaveFailure] = useState<StoreSaveFailure['reason'] | null>(null);
  const pulling = useRef(false);

  // Region screenshots are read by this window's engine, which stays loaded.
  useEffect(() => (isDesktopApp() ? serveAccurateRelay() : undefined), []);

  // Start-up, step 2: hydrate, check the session in the background, offer samples.
  // The screen on view loads meanwhile, so the frame and it show together.
  useEffect(() => {
    let live = true;
    void Promise.all([ensureDBHydrated(), preloadScreen(window.location.pathname)]).then(() => {
      if (!live) return;
      initAuthSync();
      setUser(getAuthUser());
      setThemeMode(getThemeMode());
      if (getStoreHealth().keepingUnreadable) setSaveFailure('unreadable-kept');
      setReady(true);
      preloadFrameScreensWhenIdle([...NAV_ITEMS.map((item) => item.path), '/settings']);
      if (shouldPromptSampleData()) {
        setPromptLocale(getLocale());
        setSampleOpen(true);
      }
    });
    return () => {
      live = false;
    };
  }, []);

  // Step 4: the page below has mounted (its own listeners are in place).
  useEffect(() => {
    if (!ready) return;
    const stop = initExtensionImportListener();
    if (!urlImportDone) {
      urlImportDone = true;
      const result = handleUrlImport();
      if (result.ok && window.location.pathname !== '/') {
        writeSession(IMPORT_FLASH_KEY, result.duplicate ? 'duplicate' : (result.kind ?? 'note'));
        void flushDB().finally(() => window.location.assign('/'));
      }
    }
    return stop;
  }, [ready]);

  // Step 5: a newer cloud copy is pulled when the window gains focus, one call at a time.
  useEffect(() => {
    if (!ready) return;
    const onFocus = () => {
      if (pulling.current) return;
      pulling.current = true;
      pullCloudIfNewer()
        .then((applied) => {
          if (applied) reloadDocument();
        })
        .catch(() => {})
        .finally(() => {
          pulling.current = false;
        });
    };
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [ready]);

  // The editor's code loads at the first sign of use rather than with the page.
  useEffect(() => {
    const early = () => void preloadRichTextEditor();
    const options = { once: true, capture: true } as const;
    window.addEventListener('pointerdown', early, options);
    window.addEventListener('keydown', early, options);
    return () => {
      window.removeEventListener('pointerdown', early, options);
      window.removeEventListener('keydown', early, options);
    };
  }, []);

  useEffect(() => {
    const onTheme = () => setThemeMode(getThemeMode());
    const onAuth = () => setUser(getAuthUser());
    const onSaveFailed = (e: Event) => setSaveFailure((e as CustomEvent<StoreSaveFailure>).detail?.reason ?? 'write-failed');
    window.addEventListener(THEME_CHANGE_EVENT, onTheme);
    window.addEventListener(AUTH_CHANGE_EVENT, onAuth);
    window.addEventListener(STORE_SAVE_FAILED_EVENT, onSaveFailed);
    return () => {
      window.removeEventListener(THEME_CHANGE_EVENT, onTheme);
      window.removeEventListener(AUTH_CHANGE_EVENT, onAuth);
      window.removeEventListener(STORE_SAVE_FAILED_EVENT, onSaveFailed);
    };
  }, []);

  // An import through the extension changes the due count; re-render the frame.
  const [, bump] = useState(0);
  useEffect(() => {
    const onImport = () => bump((v) => v + 1);
    window.addEventListener(EXTENSION_IMPORT_EVENT, onImport);
    return () => window.removeEventListener(EXTENSION_IMPORT_EVENT, onImport);
  }, []);

  const onMenuOpen = useCallback((open: boolean) => setMenuOpen(open), []);

  if (!ready) return <BootPlaceholder />;

  const confirmSample = () => {
    applyLocale(promptLocale);
    importSampleData();
    reloadDocument();
  };
  const skipSample = () => {
    applyLocale(promptLocale);
    applyDefaultLocaleNames();
    dismissSampleData();
    setSampleOpen(false);
  };

  return (
    <div className="app-shell">
      <NavSidebar
        collapsed={collapsed}
        onToggleCollapsed={() => setCollapsed((c) => !c)}
        menuOpen={menuOpen}
        onMenuOpen={onMenuOpen}
        user={user}
        themeMode={themeMode}
        onThemeMode={setThemeMode}
      />
      <main className={`app-content${collapsed ? ' sidebar-collapsed' : ''}`}>
        {saveFailure && (
          <div className="save-warning" role="alert">
            <AlertTriangle size={16} aria-hidden="true" />
            <span className="save-warning-text">{t(saveFailure === 'unreadable-kept' ? 'storage.saveBlocked' : 'storage.saveFailed')}</span>
            {saveFailure === 'unreadable-kept' ? (
              // lasting: it goes only when the user has dealt with the kept copy
              <button type="button" className="btn btn-sm btn-outline" onClick={downloadKeptCopy}>
                {t('storage.downloadKept')}
              </button>
            ) : (
              <>
                <button type="button" className="btn btn-sm btn-outline" onClick={exportBackup}>
                  {t('storage.exportNow')}
                </button>
                <button type="button" className="btn btn-icon btn-ghost" aria-label={t('storage.dismiss')} title={t('storage.dismiss')} onClick={() => setSaveFailure(null)}>
                  <X size={16} aria-hidden="true" />
                </button>
              </>
            )}
          </div>
        )}
        <Outlet />
      </main>
      <SearchPalette />
      <ConfirmDialog
        open={sampleOpen}
        title={t('sample.title')}
        message={t('sample.message')}
        confirmText={t('sample.import')}
        cancelText={t('sample.skip')}
        onConfirm={confirmSample}
        onCancel={skipSample}
      >
        <div className="sample-lang-switch" role="group" onPointerDown={(e) => e.stopPropagation()}>
          {(['zh', 'en'] as const).map((l) => (
            <button
              key={l}
              type="button"
              lang={l === 'zh' ? 'zh-CN' : 'en'}
              className={`sample-lang-opt${promptLocale === l ? ' active' : ''}`}
              aria-pressed={promptLocale === l}
              onClick={() => setPromptLocale(l)}
            >
              {l === 'zh' ? '中文' : 'English'}
            </button>
          ))}
        </div>
      </ConfirmDialog>
    </div>
  );
}
