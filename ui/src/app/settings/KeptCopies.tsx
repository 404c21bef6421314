import { Download, History, RotateCcw } from 'lucide-react';
import { useEffect, useState } from 'react';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { useLocale, type LocaleKey } from '../../lib/i18n';
import { flushDB } from '../../lib/store/db';
import { keptCopyText, listKeptCopies, restoreKeptCopy, type KeptCopy } from '../../lib/store/kept-copies';
import { downloadText } from './download';
import type { SectionProps } from './SettingsPage';

const REASON_KEYS: Record<NonNullable<KeptCopy['reason']>, LocaleKey> = {
  'sign-in': 'settings.keptReplacedSignIn',
  pull: 'settings.keptReplacedPull',
  restore: 'settings.keptReplacedRestore',
};

function fileStamp(savedAt: number | null): string {
  return savedAt === null ? 'undated' : new Date(savedAt).toISOString().slice(0, 19).replace(/:/g, '-');
}

/** The copies the store kept to protect data: each can be downloaded or brought back. */
export function KeptCopies({ notify }: SectionProps) {
  const { t, locale } = useLocale();
  const [copies, setCopies] = useState<KeptCopy[]>([]);
  const [restoring, setRestoring] = useState<KeptCopy | null>(null);

  useEffect(() => {
    let live = true;
    listKeptCopies().then((found) => live && setCopies(found), () => {});
    return () => {
      live = false;
    };
  }, []);

  const download = async (copy: KeptCopy) => {
    const text = await keptCopyText(copy.id);
    if (text !== null) downloadText(text, `veskora-kept-${copy.kind}-${fileStamp(copy.savedAt)}.json`);
  };

  const restore = async () => {
    const copy = restoring;
    setRestoring(null);
    if (!copy) return;
    // The restored collection must be on disk before the reload reads it back.
    if ((await restoreKeptCopy(copy.id)) && (await flushDB())) window.location.reload();
    else notify(t('settings.toastKeptRestoreError'));
  };

  const dateText = (at: number | null) =>
    at === null ? t('settings.keptUnknownDate') : new Date(at).toLocaleString(locale === 'zh' ? 'zh-CN' : 'en-GB');

  return (
    <div className="settings-card kept-copies">
      <div className="settings-card-head">
        <History size={16} aria-hidden="true" />
        <h3 className="settings-card-title">{t('settings.keptTitle')}</h3>
      </div>
      <p className="settings-hint">{t('settings.keptDesc')}</p>
      {copies.length === 0 ? (
        <p className="kept-copies-empty">{t('settings.keptNone')}</p>
      ) : (
        <ul className="kept-copies-list">
          {copies.map((copy) => (
            <li key={copy.id} className="settings-row kept-copy" data-kind={copy.kind}>
              <div className="settings-row-text">
                <div className="settings-row-title">{t(copy.kind === 'replaced' ? 'settings.keptReplaced' : 'settings.keptUnreadable')}</div>
                <div className="settings-hint">
                  <time dateTime={copy.savedAt === null ? undefined : new Date(copy.savedAt).toISOString()}>{dateText(copy.savedAt)}</time>
                  {' · '}
                  {copy.reason ? t(REASON_KEYS[copy.reason]) : t('settings.keptUnreadableDesc')}
                  {!copy.restorable && <> · {t('settings.keptNotRestorable')}</>}
                </div>
              </div>
              <button type="button" className="btn btn-outline btn-sm" onClick={() => download(copy)}>
                <Download size={14} aria-hidden="true" />
                {t('settings.keptDownload')}
              </button>
              <button type="button" className="btn btn-outline btn-sm" disabled={!copy.restorable} onClick={() => setRestoring(copy)}>
                <RotateCcw size={14} aria-hidden="true" />
                {t('settings.keptRestore')}
              </button>
            </li>
          ))}
        </ul>
      )}
      <ConfirmDialog
        open={restoring !== null}
        danger
        title={t('settings.confirmKeptTitle')}
        message={t('settings.confirmKeptMessage')}
        confirmText={t('settings.keptRestore')}
        onConfirm={restore}
        onCancel={() => setRestoring(null)}
      />
    </div>
  );
}
