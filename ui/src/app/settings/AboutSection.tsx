import { Download, RefreshCw } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { VeskoraLogo } from '../../components/VeskoraLogo';
import { DOWNLOAD_URL } from '../../lib/config';
import { hostBridge, invoke, isDesktopApp } from '../../lib/host/bridge';
import { useLocale } from '../../lib/i18n';
import { chosenSyncServer } from '../../lib/service-address';
import type { SectionProps } from './SettingsPage';

const TECH_TAGS = ['React', 'TypeScript', 'Vite', 'WebKitGTK'];

/** The host's version, asked once; null outside the host or when it cannot say. */
function hostVersion(): string | null {
  try {
    const v = hostBridge()?.version;
    return typeof v === 'string' && v ? v : null;
  } catch {
    return null;
  }
}

export function AboutSection({ notify }: SectionProps) {
  const { t } = useLocale();
  const desktop = isDesktopApp();
  const [version] = useState(hostVersion);
  const [signed, setSigned] = useState(true);
  const [checking, setChecking] = useState(false);
  const running = useRef(false);

  useEffect(() => {
    if (!desktop) return;
    invoke('update_status')
      .then((s) => setSigned(s?.signed !== false))
      .catch(() => {});
  }, [desktop]);

  const checkUpdate = async () => {
    if (running.current) return;
    running.current = true;
    setChecking(true);
    notify(t('settings.updateChecking'));
    try {
      // The release feed lives on the chosen sync server, when there is one.
      const server = chosenSyncServer();
      const found = await invoke('check_update', server ? { baseUrl: server } : {});
      if (!found) {
        notify(t('settings.updateLatest'), 'success');
        return;
      }
      notify(t('settings.updateFound', { version: found.version }));
      await invoke('install_update');
      notify(t('settings.updateInstalling'), 'success');
    } catch {
      notify(t('settings.updateError'));
    } finally {
      running.current = false;
      setChecking(false);
    }
  };

  return (
    <section className="settings-section">
      <h2 className="settings-title">{t('settings.aboutTitle')}</h2>
      <div className="settings-card about-card">
        <VeskoraLogo className="about-logo" size={56} />
        <div className="about-name">Veskora</div>
        <div className="about-version">{desktop && version ? t('settings.aboutVersionDesktop', { version }) : t('settings.aboutVersion')}</div>
        <p className="about-desc">{t('settings.aboutDesc')}</p>
        <p className="about-models">{t('settings.aboutModels')}</p>
        <div className="about-actions">
          <a className="btn btn-outline btn-sm" href={DOWNLOAD_URL} target="_blank" rel="noopener noreferrer">
            <Download size={14} aria-hidden="true" />
            {t('download.desktop')}
          </a>
          {desktop && signed && (
            <button type="button" className="btn btn-outline btn-sm about-update" disabled={checking} onClick={() => void checkUpdate()}>
              <RefreshCw size={14} className={checking ? 'spin' : undefined} aria-hidden="true" />
              {checking ? t('settings.updateChecking') : t('settings.checkUpdateBtn')}
            </button>
          )}
        </div>
        {desktop && !signed && <p className="about-note">{t('settings.updateNoKey')}</p>}
        <div className="about-tags">
          {TECH_TAGS.map((tag) => (
            <span key={tag} className="about-tag">
              {tag}
            </span>
          ))}
        </div>
      </div>
    </section>
  );
}
