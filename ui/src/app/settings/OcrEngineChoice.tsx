import { Check, Gauge, ScanText } from 'lucide-react';
import { useState } from 'react';
import { useLocale, type LocaleKey } from '../../lib/i18n';
import { getOcrEngine, setOcrEngine, type OcrEngine } from '../../lib/ocr/engine-choice';

const ENGINES: { engine: OcrEngine; label: LocaleKey; desc: LocaleKey; icon: typeof Gauge }[] = [
  { engine: 'accurate', label: 'settings.ocrEngine.accurate.label', desc: 'settings.ocrEngine.accurate.desc', icon: ScanText },
  { engine: 'fast', label: 'settings.ocrEngine.fast.label', desc: 'settings.ocrEngine.fast.desc', icon: Gauge },
];

/** The choice of OCR engine, stored for every later picture and capture. */
export function OcrEngineChoice() {
  const { t } = useLocale();
  // Read on every render (useLocale renders again on a change of language):
  // without a stored choice the default follows the language.
  const [chosen, setChosen] = useState<OcrEngine | null>(null);
  const engine = chosen ?? getOcrEngine();
  const choose = (e: OcrEngine) => {
    setOcrEngine(e);
    setChosen(e);
  };
  return (
    <>
      <h2 className="settings-title settings-subtitle">{t('settings.ocrEngineTitle')}</h2>
      <p className="settings-desc">{t('settings.ocrEngineDesc')}</p>
      <div className="theme-cards lang-cards ocr-engine-cards">
        {ENGINES.map(({ engine: e, label, desc, icon: Icon }) => (
          <button
            key={e}
            type="button"
            className={`theme-card ocr-engine-card${engine === e ? ' active' : ''}`}
            data-engine={e}
            aria-pressed={engine === e}
            onClick={() => choose(e)}
          >
            <span className="theme-card-label">
              <Icon size={15} aria-hidden="true" />
              {t(label)}
              {engine === e && <Check size={15} className="theme-card-check" aria-hidden="true" />}
            </span>
            <span className="theme-card-desc">{t(desc)}</span>
          </button>
        ))}
      </div>
    </>
  );
}
