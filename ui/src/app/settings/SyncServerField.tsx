import { Server } from 'lucide-react';
import { useState } from 'react';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { probeSyncServer } from '../../lib/cloud/api';
import { signOutCloud } from '../../lib/cloud/auth';
import { LAST_PULL_KEY, LAST_PUSH_KEY } from '../../lib/cloud/sync';
import { useLocale } from '../../lib/i18n';
import { buildSyncServer, chosenSyncServer, parseServerUrl, setChosenSyncServer, syncServerUrl } from '../../lib/service-address';
import { removeLocal } from '../../lib/store/storage';
import type { SectionProps } from './SettingsPage';

/**
 * The desktop app's sync server. An address is kept only after the server
 * answered; a signed-in user is signed out first, since the session belongs
 * to the old server. The document reloads so every service starts afresh.
 */
export function SyncServerField({ notify, signedIn }: SectionProps & { signedIn: boolean }) {
  const { t } = useLocale();
  const [text, setText] = useState(() => chosenSyncServer() ?? buildSyncServer());
  const [checking, setChecking] = useState(false);
  const [pending, setPending] = useState<string | null>(null);
  const [error, setError] = useState('');

  const apply = async (next: string) => {
    setPending(null);
    if (signedIn) await signOutCloud().catch(() => {});
    // The stamps compare with the old server's copy; the new one starts unknown.
    removeLocal(LAST_PUSH_KEY);
    removeLocal(LAST_PULL_KEY);
    if (!setChosenSyncServer(next === buildSyncServer() ? null : next)) return setError(t('storage.saveFailed'));
    notify(t('settings.serverSaved'), 'success');
    window.location.reload();
  };

  const submit = async (raw: string) => {
    if (checking) return;
    setError('');
    const url = raw.trim() === '' ? buildSyncServer() : parseServerUrl(raw);
    if (url === '') return chosenSyncServer() ? confirmOrApply(url) : notify(t('settings.serverUnchanged'));
    if (!url) return setError(t('settings.serverInvalid'));
    if (url === syncServerUrl()) return notify(t('settings.serverUnchanged'));
    setChecking(true);
    const ok = await probeSyncServer(url);
    setChecking(false);
    if (!ok) return setError(t('settings.serverUnreachable'));
    confirmOrApply(url);
  };

  const confirmOrApply = (url: string) => {
    if (signedIn) setPending(url);
    else void apply(url);
  };

  return (
    <div className="settings-card sync-server">
      <div className="settings-card-head">
        <Server size={16} aria-hidden="true" />
        <h3 className="settings-card-title">{t('settings.serverTitle')}</h3>
      </div>
      <p className="settings-hint">{t('settings.serverDesc')}</p>
      <form
        className="sync-server-row"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void submit(text);
        }}
      >
        <input
          className="settings-input"
          name="sync-server"
          value={text}
          placeholder={t('settings.serverPlaceholder')}
          aria-label={t('settings.serverTitle')}
          aria-invalid={error !== '' || undefined}
          onChange={(e) => setText(e.target.value)}
        />
        <button type="submit" className="btn btn-primary" disabled={checking}>
          {checking ? t('settings.serverChecking') : t('settings.serverSave')}
        </button>
        <button
          type="button"
          className="btn btn-ghost"
          disabled={checking}
          onClick={() => {
            setText(buildSyncServer());
            void submit(buildSyncServer());
          }}
        >
          {t('settings.serverReset')}
        </button>
      </form>
      {error && (
        <p className="settings-error" role="alert">
          {error}
        </p>
      )}
      <p className="settings-hint">{t('settings.serverDefault', { url: buildSyncServer() || t('settings.serverNone') })}</p>
      <ConfirmDialog
        open={pending !== null}
        danger
        title={t('settings.confirmServerTitle')}
        message={t('settings.confirmServerMessage')}
        confirmText={t('settings.confirmServerOk')}
        onConfirm={() => pending !== null && void apply(pending)}
        onCancel={() => setPending(null)}
      />
    </div>
  );
}
