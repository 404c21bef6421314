import { Download, RefreshCw, RotateCcw, Upload } from 'lucide-react';
import { useRef, useState, type ChangeEvent } from 'react';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { clearCloudSnapshot, pushCloudSnapshot } from '../../lib/cloud/sync';
import { useLocale } from '../../lib/i18n';
import { THEME_STORAGE_KEY } from '../../lib/i18n/theme';
import { applyImportedDB, backupFileName, buildBackupFile, readBackupFile, serializeBackupFile, type ImportRecord } from '../../lib/store/import';
import { clearStoredDB } from '../../lib/store/sample';
import { flushDB } from '../../lib/store/db';
import { removeLocal } from '../../lib/store/storage';
import { useAuthUser } from './AccountSection';
import { useThemeMode } from '../../components/useThemeMode';
import { downloadText } from './download';
import { KeptCopies } from './KeptCopies';
import type { SectionProps } from './SettingsPage';

type Dialog = 'import' | 'reset' | 'demo' | null;

function reloadDocument(): void {
  window.location.reload();
}

function readFileText(file: File): Promise<string> {
  return typeof file.text === 'function'
    ? file.text()
    : new Promise((resolve, reject) => {
        const reader = new FileReader();
        reader.onload = () => resolve(String(reader.result ?? ''));
        reader.onerror = () => reject(reader.error);
        reader.readAsText(file);
      });
}

export function DataSection({ notify }: SectionProps) {
  const { t } = useLocale();
  const user = useAuthUser();
  const [, chooseMode] = useThemeMode();
  const [syncing, setSyncing] = useState(false);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [pendingImport, setPendingImport] = useState<ImportRecord | null>(null);
  const chooser = useRef<HTMLInputElement>(null);
  const syncRunning = useRef(false);

  const syncNow = async () => {
    if (syncRunning.current) return;
    syncRunning.current = true;
    setSyncing(true);
    try {
      const ok = await pushCloudSnapshot();
      notify(t(ok ? 'settings.toastSynced' : 'settings.toastSyncFailed'), ok ? 'success' : 'info');
    } finally {
      syncRunning.current = false;
      setSyncing(false);
    }
  };

  const exportJson = () => {
    const now = new Date();
    downloadText(serializeBackupFile(buildBackupFile(now)), backupFileName(now));
    notify(t('settings.toastExported'), 'success');
  };

  const onFile = async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    // Reset so that choosing the same file again fires a change.
    e.target.value = '';
    if (!file) return;
    let text: string;
    try {
      text = await readFileText(file);
    } catch {
      return notify(t('settings.toastImportParseError'));
    }
    const read = readBackupFile(text);
    if (!read.ok) return notify(t(read.error === 'parse' ? 'settings.toastImportParseError' : 'settings.toastImportInvalid'));
    setPendingImport(read.record);
    setDialog('import');
  };

  const confirmImport = async () => {
    if (!pendingImport) return;
    if ((await applyImportedDB(pendingImport)) && (await flushDB())) return reloadDocument();
    setDialog(null);
    setPendingImport(null);
    notify(t('settings.toastImportWriteError'));
  };

  const confirmReset = () => {
    setDialog(null);
    removeLocal(THEME_STORAGE_KEY);
    chooseMode('system');
    notify(t('settings.toastPrefsReset'), 'success');
  };

  const confirmDemo = async () => {
    setDialog(null);
    await clearCloudSnapshot().catch(() => false);
    clearStoredDB();
    await flushDB();
    reloadDocument();
  };

  return (
    <section className="settings-section">
      <h2 className="settings-title">{t('settings.dataTitle')}</h2>
      <p className="settings-desc">{t(user ? 'settings.dataDescLoggedIn' : 'settings.dataDescLocal')}</p>
      <div className="settings-card settings-rows">
        {user && (
          <div className="settings-row">
            <div className="settings-row-text">
              <div className="settings-row-title">{t('settings.syncRowTitle')}</div>
              <div className="settings-hint">{t('settings.syncRowDesc')}</div>
            </div>
            <button type="button" className="btn btn-outline btn-sm" disabled={syncing} onClick={() => void syncNow()}>
              <RefreshCw size={14} className={syncing ? 'spin' : undefined} aria-hidden="true" />
              {t('settings.syncNow')}
            </button>
          </div>
        )}
        <div className="settings-row">
          <div className="settings-row-text">
            <div className="settings-row-title">{t('settings.exportRowTitle')}</div>
            <div className="settings-hint">{t('settings.exportRowDesc')}</div>
          </div>
          <button type="button" className="btn btn-outline btn-sm" onClick={exportJson}>
            <Download size={14} aria-hidden="true" />
            {t('settings.exportBtn')}
          </button>
        </div>
        <div className="settings-row">
          <div className="settings-row-text">
            <div className="settings-row-title">{t('settings.importRowTitle')}</div>
            <div className="settings-hint">{t('settings.importRowDesc')}</div>
          </div>
          <button type="button" className="btn btn-outline btn-sm" onClick={() => chooser.current?.click()}>
            <Upload size={14} aria-hidden="true" />
            {t('settings.importBtn')}
          </button>
          <input ref={chooser} type="file" accept="application/json,.json" hidden data-testid="import-file" onChange={(e) => void onFile(e)} />
        </div>
        <div className="settings-row">
          <div className="settings-row-text">
            <div className="settings-row-title">{t('settings.resetPrefRowTitle')}</div>
            <div className="settings-hint">{t('settings.resetPrefRowDesc')}</div>
          </div>
          <button type="button" className="btn btn-outline btn-sm btn-danger-outline" onClick={() => setDialog('reset')}>
            {t('settings.resetBtn')}
          </button>
        </div>
        <div className="settings-row">
          <div className="settings-row-text">
            <div className="settings-row-title">{t('settings.demoRowTitle')}</div>
            <div className="settings-hint">{t(user ? 'settings.demoRowDescLoggedIn' : 'settings.demoRowDescLocal')}</div>
          </div>
          <button type="button" className="btn btn-outline btn-sm btn-danger-outline" onClick={() => setDialog('demo')}>
            <RotateCcw size={14} aria-hidden="true" />
            {t('settings.restoreBtn')}
          </button>
        </div>
      </div>
      <KeptCopies notify={notify} />
      <ConfirmDialog
        open={dialog === 'import'}
        danger
        title={t('settings.confirmImportTitle')}
        message={t('settings.confirmImportMessage')}
        confirmText={t('settings.overwriteImport')}
        onConfirm={confirmImport}
        onCancel={() => {
          setDialog(null);
          setPendingImport(null);
        }}
      />
      <ConfirmDialog
        open={dialog === 'reset'}
        danger
        title={t('settings.confirmResetPrefTitle')}
        message={t('settings.confirmResetPrefMessage')}
        confirmText={t('settings.resetBtn')}
        onConfirm={confirmReset}
        onCancel={() => setDialog(null)}
      />
      <ConfirmDialog
        open={dialog === 'demo'}
        danger
        title={t('settings.confirmDemoTitle')}
        message={t('settings.confirmDemoMessage')}
        confirmText={t('settings.clearAndRestore')}
        onConfirm={() => void confirmDemo()}
        onCancel={() => setDialog(null)}
      />
    </section>
  );
}
