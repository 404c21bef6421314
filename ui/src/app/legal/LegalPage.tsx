import { ArrowLeft } from 'lucide-react';
import { Link } from 'react-router';
import { useLocale, type LocaleKey } from '../../lib/i18n';
import './legal.css';

type Doc = 'terms' | 'privacy';

const SECTION_COUNT: Record<Doc, number> = { terms: 8, privacy: 9 };

/** Section n of a document: heading key `legal.<doc>.s<n>t`, body key without the final "t". */
export function legalSections(doc: Doc): { heading: LocaleKey; body: LocaleKey }[] {
  return Array.from({ length: SECTION_COUNT[doc] }, (_, i) => ({
    heading: `legal.${doc}.s${i + 1}t` as LocaleKey,
    body: `legal.${doc}.s${i + 1}` as LocaleKey,
  }));
}

function LegalDocument({ doc }: { doc: Doc }) {
  const { t } = useLocale();
  const other: Doc = doc === 'terms' ? 'privacy' : 'terms';
  return (
    <main className="legal-page">
      <div className="legal-container">
        <Link className="legal-back" to="/login">
          <ArrowLeft size={16} aria-hidden="true" />
          {t('legal.back')}
        </Link>
        <h1 className="legal-title">{t(`legal.${doc}.title`)}</h1>
        <p className="legal-meta">{t('legal.meta')}</p>
        <div className="legal-body">
          {legalSections(doc).map(({ heading, body }) => (
            <section key={heading}>
              <h2>{t(heading)}</h2>
              {t(body)
                .split('\n')
                .filter((p) => p.trim() !== '')
                .map((p, i) => (
                  <p key={i}>{p}</p>
                ))}
            </section>
          ))}
        </div>
        {doc === 'terms' && (
          <section className="legal-notices">
            <h2>{t('legal.noticesTitle')}</h2>
            {t('legal.notices')
              .split('\n')
              .filter((p) => p.trim() !== '')
              .map((p, i) => (
                <p key={i}>{p}</p>
              ))}
          </section>
        )}
        <p className="legal-footer-links">
          {t('legal.seeAlso')}{' '}
          <Link to={`/legal/${other}`}>
            《{t(other === 'terms' ? 'login.terms' : 'login.privacy')}》
          </Link>
        </p>
      </div>
    </main>
  );
}

export const TermsPage = () => <LegalDocument doc="terms" />;
export const PrivacyPage = () => <LegalDocument doc="privacy" />;
