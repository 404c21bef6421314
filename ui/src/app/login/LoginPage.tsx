import { Check, CloudOff, Download, Loader2, Monitor, Moon, Sun } from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { Link, useNavigate } from 'react-router';
import { VeskoraLogo } from '../../components/VeskoraLogo';
import { isCloudConfigured } from '../../lib/cloud/api';
import { initAuthSync, signInCloud, signUpCloud } from '../../lib/cloud/auth';
import { syncAfterLogin } from '../../lib/cloud/sync';
import { DOWNLOAD_URL } from '../../lib/config';
import { useLocale, type ThemeMode } from '../../lib/i18n';
import { useThemeMode } from '../../components/useThemeMode';
import { FlowBackground } from './FlowBackground';
import { validateLogin, type FieldErrors, type LoginMode } from './validate';
import './login.css';

const THEME_BUTTONS: { mode: ThemeMode; icon: typeof Sun; key: 'theme.light.label' | 'theme.system.label' | 'theme.dark.label' }[] = [
  { mode: 'light', icon: Sun, key: 'theme.light.label' },
  { mode: 'system', icon: Monitor, key: 'theme.system.label' },
  { mode: 'dark', icon: Moon, key: 'theme.dark.label' },
];

export function LoginPage() {
  const { t, locale, setLocale } = useLocale();
  const navigate = useNavigate();
  const [mode, setMode] = useState<LoginMode>('login');
  const [email, setEmail] = useState('');
  const [name, setName] = useState('');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [agreed, setAgreed] = useState(false);
  const [errors, setErrors] = useState<FieldErrors>({});
  const [banner, setBanner] = useState('');
  const [loading, setLoading] = useState(false);
  const [configured] = useState(isCloudConfigured);
  const [theme, chooseTheme] = useThemeMode();
  const busy = useRef(false);

  useEffect(() => {
    initAuthSync();
  }, []);

  const switchMode = (next: LoginMode) => {
    setMode(next);
    setErrors({});
  };

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    if (busy.current) return;
    const found = validateLogin(mode, { email, name, password, confirm, agreed });
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    setBanner('');
    if (!isCloudConfigured()) return setBanner(t('login.cloudMissing'));
    busy.current = true;
    setLoading(true);
    try {
      const outcome = mode === 'login' ? await signInCloud(email, password) : await signUpCloud(email, password, name.trim());
      if (!outcome.ok) {
        setBanner(outcome.error || t('login.opFailed'));
        return;
      }
      await syncAfterLogin().catch(() => undefined);
      navigate('/');
    } catch {
      setBanner(t('login.opFailed'));
    } finally {
      busy.current = false;
      setLoading(false);
    }
  };

  const fieldError = (key: keyof FieldErrors) =>
    errors[key] ? (
      <span className="login-field-error" role="alert">
        {t(errors[key])}
      </span>
    ) : null;

  return (
    <div className="login-page">
      <FlowBackground />
      <div className="login-brand-bar">
        <VeskoraLogo className="login-logo" size={28} />
        <span className="login-brand-name">Veskora</span>
        <span className="login-slogan">{t('login.slogan')}</span>
      </div>
      <div className="login-top-right">
        <a className="login-download" href={DOWNLOAD_URL} target="_blank" rel="noopener noreferrer">
          <Download size={14} aria-hidden="true" />
          {t('download.desktop')}
        </a>
        <div className="login-seg" role="group" aria-label={t('sidebar.language')}>
          {(['zh', 'en'] as const).map((l) => (
            <button key={l} type="button" lang={l === 'zh' ? 'zh-CN' : 'en'} className={`login-seg-btn${locale === l ? ' active' : ''}`} aria-pressed={locale === l} onClick={() => setLocale(l)}>
              {l === 'zh' ? '中文' : 'English'}
            </button>
          ))}
        </div>
        <div className="login-seg" role="group">
          {THEME_BUTTONS.map(({ mode: m, icon: Icon, key }) => (
            <button key={m} type="button" className={`login-seg-btn login-theme-btn${theme === m ? ' active' : ''}`} title={t(key)} aria-label={t(key)} aria-pressed={theme === m} onClick={() => chooseTheme(m)}>
              <Icon size={14} aria-hidden="true" />
            </button>
          ))}
        </div>
      </div>

      <form className="login-card" noValidate onSubmit={(e) => void submit(e)}>
        <h1 className="login-title">{t(mode === 'login' ? 'login.welcome' : 'login.createAccount')}</h1>
        <p className="login-subtitle">{t(mode === 'login' ? 'login.subtitleLogin' : 'login.subtitleRegister')}</p>
        {!configured && (
          <div className="login-banner login-banner-warn">
            <CloudOff size={16} aria-hidden="true" />
            <span>{t('login.cloudNotConfigured')}</span>
          </div>
        )}
        {banner && (
          <div className="login-banner login-banner-error" role="alert">
            {banner}
          </div>
        )}
        <div className="login-switch" role="tablist">
          {(['login', 'register'] as const).map((m) => (
            <button key={m} type="button" role="tab" aria-selected={mode === m} className={`login-switch-btn${mode === m ? ' active' : ''}`} onClick={() => switchMode(m)}>
              {t(m === 'login' ? 'login.login' : 'login.register')}
            </button>
          ))}
        </div>
        {mode === 'register' && (
          <label className="login-field">
            <span className="login-label">{t('settings.nickname')}</span>
            <input className="login-input" name="name" autoComplete="nickname" value={name} placeholder={t('login.nicknamePlaceholder')} aria-invalid={!!errors.name} onChange={(e) => setName(e.target.value)} />
            {fieldError('name')}
          </label>
        )}
        <label className="login-field">
          <span className="login-label">{t('settings.email')}</span>
          <input className="login-input" name="email" type="text" inputMode="email" autoComplete="email" value={email} placeholder="you@example.com" aria-invalid={!!errors.email} onChange={(e) => setEmail(e.target.value)} />
          {fieldError('email')}
        </label>
        <label className="login-field">
          <span className="login-label">{t('login.password')}</span>
          <input
            className="login-input"
            name="password"
            type="password"
            autoComplete={mode === 'login' ? 'current-password' : 'new-password'}
            value={password}
            placeholder={t('login.passwordPlaceholder')}
            aria-invalid={!!errors.password}
            onChange={(e) => setPassword(e.target.value)}
          />
          {fieldError('password')}
        </label>
        {mode === 'register' && (
          <label className="login-field">
            <span className="login-label">{t('login.confirmPassword')}</span>
            <input className="login-input" name="confirm" type="password" autoComplete="new-password" value={confirm} placeholder={t('login.confirmPlaceholder')} aria-invalid={!!errors.confirm} onChange={(e) => setConfirm(e.target.value)} />
            {fieldError('confirm')}
          </label>
        )}
        <div className="login-agree">
          <button type="button" role="checkbox" aria-checked={agreed} aria-label={t('login.agreeText')} className={`login-agree-check${agreed ? ' checked' : ''}`} onClick={() => setAgreed((a) => !a)}>
            {agreed && <Check size={12} aria-hidden="true" />}
          </button>
          <span>
            {t('login.agreeText')}{' '}
            <Link to="/legal/terms" target="_blank" rel="noopener">
              《{t('login.terms')}》
            </Link>{' '}
            {t('login.and')}{' '}
            <Link to="/legal/privacy" target="_blank" rel="noopener">
              《{t('login.privacy')}》
            </Link>
          </span>
        </div>
        {fieldError('agree')}
        <button type="submit" className="btn btn-primary login-submit" disabled={loading}>
          {loading ? (
            <>
              <Loader2 size={16} className="spin" aria-hidden="true" />
              {t('login.loading')}
            </>
          ) : (
            t(mode === 'login' ? 'login.loginSubmit' : 'login.registerSubmit')
          )}
        </button>
        <p className="login-alt">
          {t(mode === 'login' ? 'login.noAccount' : 'login.hasAccount')}{' '}
          <button type="button" className="login-link-btn" onClick={() => switchMode(mode === 'login' ? 'register' : 'login')}>
            {t(mode === 'login' ? 'login.registerNow' : 'login.loginNow')}
          </button>
        </p>
        <button type="button" className="login-skip" onClick={() => navigate('/')}>
          {t('login.demo')}
        </button>
      </form>
      <footer className="login-footer">{t('login.footer')}</footer>
    </div>
  );
}
