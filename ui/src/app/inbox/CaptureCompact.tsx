import { ChevronDown, Send } from 'lucide-react';
import { useLocale } from '../../lib/i18n';

export interface CaptureCompactProps {
  text: string;
  onTextChange: (text: string) => void;
  onCollect: (text: string) => void;
  onCollapse: () => void;
}

export function CaptureCompact({ text, onTextChange, onCollect, onCollapse }: CaptureCompactProps) {
  const { t } = useLocale();
  return (
    <div className="capture-compact">
      <input
        className="capture-compact-input"
        value={text}
        placeholder={t('capture.compact.placeholder')}
        aria-label={t('capture.compact.placeholder')}
        onChange={(e) => onTextChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
            e.preventDefault();
            onCollect(text);
          }
        }}
      />
      <button type="button" className="btn btn-primary btn-sm" onClick={() => onCollect(text)}>
        <Send size={14} aria-hidden="true" />
        {t('capture.submitBtn')}
      </button>
      <button type="button" className="btn btn-ghost btn-sm" title={t('capture.compact.collapse')} onClick={onCollapse}>
        <ChevronDown size={14} aria-hidden="true" />
        {t('capture.compact.collapse')}
      </button>
    </div>
  );
}
