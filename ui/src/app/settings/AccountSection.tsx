import { Cloud, CloudOff } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { AUTH_CHANGE_EVENT, getAuthUser, setAuthUser, type AuthUser } from '../../lib/cloud/session';
import { isDesktopApp } from '../../lib/host/bridge';
import { useLocale } from '../../lib/i18n';
import { DB, persistDB } from '../../lib/store/db';
import type { SectionProps } from './SettingsPage';
import { SyncServerField } from './SyncServerField';

export const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** The avatar letter: the first character of the name, trimmed and upper-cased; "U" when there is none. */
export function avatarLetter(name: string): string {
  return name.trim().charAt(0).toUpperCase() || 'U';
}

export function useAuthUser(): AuthUser | null {
  const [user, setUser] = useState<AuthUser | null>(() => getAuthUser());
  useEffect(() => {
    const onChange = () => setUser(getAuthUser());
    window.addEventListener(AUTH_CHANGE_EVENT, onChange);
    return () => window.removeEventListener(AUTH_CHANGE_EVENT, onChange);
  }, []);
  return user;
}

export function AccountSection({ notify }: SectionProps) {
  const { t } = useLocale();
  const navigate = useNavigate();
  const user = useAuthUser();
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');

  useEffect(() => {
    setName(user ? user.name : DB.user.name);
    setEmail(user ? user.email : DB.user.email);
  }, [user]);

  const currentName = user ? user.name : DB.user.name;
  const save = () => {
    const nickname = name.trim();
    if (!nickname) return notify(t('settings.toastNameRequired'));
    if (!user && !EMAIL_PATTERN.test(email)) return notify(t('settings.toastEmailInvalid'));
    const profile = { name: nickname, email: user ? user.email : email };
    try {
      setAuthUser(profile);
    } catch {
      return notify(t('storage.saveFailed'));
    }
    DB.user = { name: profile.name, email: profile.email, avatar: profile.name.charAt(0) };
    persistDB([]);
    notify(t('settings.toastSaved'), 'success');
  };

  return (
    <section className="settings-section">
      <h2 className="settings-title">{t('settings.accountTitle')}</h2>
      <p className="settings-desc">{t('settings.accountDesc')}</p>
      <div className="settings-card">
        <div className={`account-cloud-status${user ? ' on' : ''}`}>
          {user ? (
            <>
              <Cloud size={16} aria-hidden="true" />
              <span>{t('settings.cloudAccount', { email: user.email })}</span>
              <span className="account-cloud-sub">{t('settings.autoSync')}</span>
            </>
          ) : (
            <>
              <CloudOff size={16} aria-hidden="true" />
              <span>{t('settings.localMode')}</span>
              <span className="spacer" />
              <button type="button" className="btn btn-sm btn-outline" onClick={() => navigate('/login')}>
                {t('settings.loginAccount')}
              </button>
            </>
          )}
        </div>
        <div className="account-avatar-row">
          <span className="account-avatar" aria-hidden="true">
            {avatarLetter(name || currentName)}
          </span>
          <div>
            <div className="account-name">{name.trim() || currentName}</div>
            <div className="settings-hint">{t('settings.avatarHint')}</div>
          </div>
        </div>
        <label className="settings-field">
          <span className="settings-label">{t('settings.nickname')}</span>
          <input className="settings-input" value={name} placeholder={t('settings.nicknamePlaceholder')} onChange={(e) => setName(e.target.value)} />
        </label>
        {user ? (
          <label className="settings-field">
            <span className="settings-label">{t('settings.emailLocked')}</span>
            <input className="settings-input" value={user.email} readOnly />
          </label>
        ) : (
          <label className="settings-field">
            <span className="settings-label">{t('settings.email')}</span>
            <input className="settings-input" type="email" value={email} placeholder="you@example.com" onChange={(e) => setEmail(e.target.value)} />
          </label>
        )}
        <div className="settings-actions">
          <button type="button" className="btn btn-primary" onClick={save}>
            {t('settings.saveChanges')}
          </button>
        </div>
      </div>
      {isDesktopApp() && <SyncServerField notify={notify} signedIn={user !== null} />}
    </section>
  );
}
