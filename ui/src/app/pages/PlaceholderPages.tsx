import { BookOpen, Inbox, LayoutGrid, Settings, type LucideIcon } from 'lucide-react';
import { Link } from 'react-router';
import { useLocale, type LocaleKey } from '../../lib/i18n';
import { PageTopbar } from '../frame/PageTopbar';
import '../frame/frame.css';

// Screens whose own work has not landed yet: each shows its top bar and an
// honest empty body, so the frame, navigation and search are usable meanwhile.
function FramedPlaceholder({ title, icon: Icon }: { title: LocaleKey; icon: LucideIcon }) {
  const { t } = useLocale();
  return (
    <>
      <PageTopbar title={t(title)} />
      <div className="page-content">
        <div className="empty-page">
          <span className="empty-page-icon" aria-hidden="true">
            <Icon size={26} />
          </span>
          <p className="empty-page-title">{t(title)}</p>
          <p>{t('frame.pageSoon')}</p>
        </div>
      </div>
    </>
  );
}

export const InboxPage = () => <FramedPlaceholder title="inbox.title" icon={Inbox} />;
export const KnowledgePage = () => <FramedPlaceholder title="sidebar.nav.knowledge" icon={BookOpen} />;
export const CardsPage = () => <FramedPlaceholder title="sidebar.nav.cards" icon={LayoutGrid} />;
export const SettingsPage = () => <FramedPlaceholder title="sidebar.settings" icon={Settings} />;

function UnframedPlaceholder({ title }: { title: LocaleKey }) {
  const { t } = useLocale();
  return (
    <main className="page-content">
      <div className="empty-page">
        <p className="empty-page-title">{t(title)}</p>
        <p>{t('frame.pageSoon')}</p>
        <Link className="btn btn-outline btn-sm" to="/">
          {t('sidebar.nav.inbox')}
        </Link>
      </div>
    </main>
  );
}

export const LoginPage = () => <UnframedPlaceholder title="login.login" />;
export const TermsPage = () => <UnframedPlaceholder title="legal.terms.title" />;
export const PrivacyPage = () => <UnframedPlaceholder title="legal.privacy.title" />;
