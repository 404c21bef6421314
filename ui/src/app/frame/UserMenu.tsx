import { LogIn, LogOut, Monitor, Moon, Settings, Sun } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { Link, useNavigate } from 'react-router';
import { signOutCloud } from '../../lib/cloud/auth';
import type { AuthUser } from '../../lib/cloud/session';
import { applyTheme, THEME_CHANGE_EVENT, useLocale, type ThemeMode } from '../../lib/i18n';

export interface UserIdentity {
  avatar: string;
  name: string;
  sub: string;
}

export function userIdentity(user: AuthUser | null, t: ReturnType<typeof useLocale>['t']): UserIdentity {
  if (!user) return { avatar: t('sidebar.guestAvatar'), name: t('sidebar.signInHint'), sub: t('sidebar.signInSub') };
  const name = user.name.trim();
  return {
    avatar: (name.charAt(0) || user.email.charAt(0) || '?').toUpperCase(),
    name: name || user.email,
    sub: user.email || t('sidebar.signInSub'),
  };
}

const THEMES = [
  { mode: 'light', key: 'sidebar.light', icon: Sun },
  { mode: 'dark', key: 'sidebar.dark', icon: Moon },
  { mode: 'system', key: 'sidebar.system', icon: Monitor },
] as const;

interface UserMenuProps {
  user: AuthUser | null;
  themeMode: ThemeMode;
  onThemeMode: (mode: ThemeMode) => void;
  onClose: () => void;
}

export function UserMenu({ user, themeMode, onThemeMode, onClose }: UserMenuProps) {
  const { t, locale, setLocale } = useLocale();
  const navigate = useNavigate();
  const me = userIdentity(user, t);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    box.current?.querySelector<HTMLElement>('button, a')?.focus();
  }, []);

  const chooseTheme = (mode: ThemeMode) => {
    applyTheme(mode);
    onThemeMode(mode);
    window.dispatchEvent(new Event(THEME_CHANGE_EVENT));
  };

  const signOut = async () => {
    onClose();
    try {
      await signOutCloud();
    } finally {
      navigate('/login');
    }
  };

  return (
    <div className="user-menu" role="menu" ref={box} aria-label={t('sidebar.userMenuHint')}>
      <div className="user-menu-head">
        <span className="nav-avatar" aria-hidden="true">
          {me.avatar}
        </span>
        <span className="nav-user-text">
          <span className="nav-user-name">{me.name}</span>
          <span className="nav-user-sub">{user ? user.email : t('sidebar.signInSub')}</span>
        </span>
      </div>
      {!user && (
        <button
          type="button"
          role="menuitem"
          className="user-menu-login btn btn-primary btn-sm"
          onClick={() => {
            onClose();
            navigate('/login');
          }}
        >
          <LogIn size={15} aria-hidden="true" />
          {t('sidebar.signIn')}
        </button>
      )}
      <Link to="/settings" role="menuitem" className="user-menu-item" onClick={onClose}>
        <Settings size={16} aria-hidden="true" />
        {t('sidebar.settings')}
      </Link>
      <div className="user-menu-row">
        <span className="user-menu-label">{t('sidebar.appearance')}</span>
        <div className="user-menu-seg" role="group" aria-label={t('sidebar.appearance')}>
          {THEMES.map(({ mode, key, icon: Icon }) => (
            <button
              key={mode}
              type="button"
              className={`user-menu-seg-btn${themeMode === mode ? ' active' : ''}`}
              aria-pressed={themeMode === mode}
              onClick={() => chooseTheme(mode)}
            >
              <Icon size={13} aria-hidden="true" />
              {t(key)}
            </button>
          ))}
        </div>
      </div>
      <div className="user-menu-row">
        <span className="user-menu-label">{t('sidebar.language')}</span>
        <div className="user-menu-seg" role="group" aria-label={t('sidebar.language')}>
          {(['zh', 'en'] as const).map((l) => (
            <button
              key={l}
              type="button"
              lang={l === 'zh' ? 'zh-CN' : 'en'}
              className={`user-menu-seg-btn${locale === l ? ' active' : ''}`}
              aria-pressed={locale === l}
              onClick={() => setLocale(l)}
            >
              {l === 'zh' ? '中文' : 'English'}
            </button>
          ))}
        </div>
      </div>
      {user && (
        <>
          <div className="user-menu-divider" role="separator" />
          <button type="button" role="menuitem" className="user-menu-item danger" onClick={() => void signOut()}>
            <LogOut size={16} aria-hidden="true" />
            {t('sidebar.logout')}
          </button>
        </>
      )}
    </div>
  );
}
