import { Database, Info, Palette, User } from 'lucide-react';
import { useState } from 'react';
import { Toast } from '../../components/Toast';
import { useNotify } from '../../components/useNotify';
import { useLocale, type LocaleKey } from '../../lib/i18n';
import { PageTopbar } from '../frame/PageTopbar';
import { AboutSection } from './AboutSection';
import { AccountSection } from './AccountSection';
import { AppearanceSection } from './AppearanceSection';
import { DataSection } from './DataSection';
import './settings.css';

type Section = 'appearance' | 'account' | 'data' | 'about';

const SECTIONS: { id: Section; key: LocaleKey; icon: typeof Palette }[] = [
  { id: 'appearance', key: 'settings.section.appearance', icon: Palette },
  { id: 'account', key: 'settings.section.account', icon: User },
  { id: 'data', key: 'settings.section.data', icon: Database },
  { id: 'about', key: 'settings.section.about', icon: Info },
];

/** What a section needs from the page: one toast for all of them. */
export interface SectionProps {
  notify: (message: string, tone?: 'info' | 'success') => void;
}

export function SettingsPage() {
  const { t } = useLocale();
  const [section, setSection] = useState<Section>('appearance');
  const { toast, notify } = useNotify();
  return (
    <>
      <PageTopbar title={t('sidebar.settings')} />
      <div className="page-content settings-page">
        <nav className="settings-nav" aria-label={t('sidebar.settings')}>
          {SECTIONS.map(({ id, key, icon: Icon }) => (
            <button
              key={id}
              type="button"
              className={`settings-nav-item${section === id ? ' active' : ''}`}
              aria-current={section === id ? 'page' : undefined}
              onClick={() => setSection(id)}
            >
              <Icon size={16} aria-hidden="true" />
              <span>{t(key)}</span>
            </button>
          ))}
        </nav>
        <div className="settings-content">
          {section === 'appearance' && <AppearanceSection />}
          {section === 'account' && <AccountSection notify={notify} />}
          {section === 'data' && <DataSection notify={notify} />}
          {section === 'about' && <AboutSection notify={notify} />}
        </div>
      </div>
      <Toast message={toast.message} tone={toast.tone} />
    </>
  );
}
