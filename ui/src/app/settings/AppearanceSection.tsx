import { Check, Monitor, Moon, Sun } from 'lucide-react';
import { useThemeMode } from '../../components/useThemeMode';
import { useLocale, type LocaleKey, type ThemeMode } from '../../lib/i18n';
import { OcrEngineChoice } from './OcrEngineChoice';

const THEMES: { mode: ThemeMode; label: LocaleKey; desc: LocaleKey; icon: typeof Sun }[] = [
  { mode: 'light', label: 'theme.light.label', desc: 'theme.light.desc', icon: Sun },
  { mode: 'dark', label: 'theme.dark.label', desc: 'theme.dark.desc', icon: Moon },
  { mode: 'system', label: 'theme.system.label', desc: 'theme.system.desc', icon: Monitor },
];

const LANGUAGES = [
  { locale: 'zh', name: '中文', desc: '简体中文', lang: 'zh-CN' },
  { locale: 'en', name: 'English', desc: 'English', lang: 'en' },
] as const;

export function AppearanceSection() {
  const { t, locale, setLocale } = useLocale();
  const [mode, chooseMode] = useThemeMode();
  return (
    <section className="settings-section">
      <h2 className="settings-title">{t('settings.appearanceTitle')}</h2>
      <p className="settings-desc">{t('settings.appearanceDesc')}</p>
      <div className="theme-cards">
        {THEMES.map(({ mode: m, label, desc, icon: Icon }) => (
          <button key={m} type="button" className={`theme-card${mode === m ? ' active' : ''}`} aria-pressed={mode === m} onClick={() => chooseMode(m)}>
            <span className={`theme-preview theme-preview-${m}`} aria-hidden="true">
              <span className="theme-preview-bar" />
              <span className="theme-preview-block" />
              <span className="theme-preview-accent" />
            </span>
            <span className="theme-card-label">
              <Icon size={15} aria-hidden="true" />
              {t(label)}
              {mode === m && <Check size={15} className="theme-card-check" aria-hidden="true" />}
            </span>
            <span className="theme-card-desc">{t(desc)}</span>
          </button>
        ))}
      </div>
      <h2 className="settings-title settings-subtitle">{t('sidebar.language')}</h2>
      <p className="settings-desc">{t('settings.languageDesc')}</p>
      <div className="theme-cards lang-cards">
        {LANGUAGES.map((l) => (
          <button
            key={l.locale}
            type="button"
            lang={l.lang}
            className={`theme-card lang-card${locale === l.locale ? ' active' : ''}`}
            aria-pressed={locale === l.locale}
            onClick={() => setLocale(l.locale)}
          >
            <span className="theme-card-label">
              {l.name}
              {locale === l.locale && <Check size={15} className="theme-card-check" aria-hidden="true" />}
            </span>
            <span className="theme-card-desc">{l.desc}</span>
          </button>
        ))}
      </div>
      <OcrEngineChoice />
    </section>
  );
}
