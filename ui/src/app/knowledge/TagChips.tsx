import { X } from 'lucide-react';
import { useLocale } from '../../lib/i18n';
import { splitTags } from './notes';

export interface TagChipsProps {
  /** The tags as one comma-separated text. */
  value: string;
  onChange: (value: string) => void;
  /** The text typed but not yet made a tag. */
  input: string;
  onInput: (input: string) => void;
}

/** Tag chips with an input: Enter or a comma adds, Backspace in the empty input removes the last. */
export function TagChips({ value, onChange, input, onInput }: TagChipsProps) {
  const { t } = useLocale();
  const tags = splitTags(value);
  const set = (next: string[]) => onChange(next.join(', '));
  const add = () => {
    const fresh = splitTags(input);
    if (fresh.length) set([...tags, ...fresh]);
    onInput('');
  };
  return (
    <div className="tag-chips">
      {tags.map((tag, i) => (
        <span className="tag-chip" key={i}>
          {tag}
          <button type="button" className="tag-chip-x" aria-label={`${t('common.delete')} ${tag}`} onClick={() => set(tags.filter((_, k) => k !== i))}>
            <X size={11} aria-hidden="true" />
          </button>
        </span>
      ))}
      <input
        className="tag-chip-input"
        type="text"
        value={input}
        placeholder={t('common.addTag')}
        aria-label={t('common.tags')}
        onChange={(e) => {
          const text = e.target.value;
          // a comma typed or pasted ends the tag before it
          if (/[,，]/.test(text)) {
            const fresh = splitTags(text);
            if (fresh.length) set([...tags, ...fresh]);
            onInput('');
          } else onInput(text);
        }}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
            e.preventDefault();
            add();
          } else if (e.key === 'Backspace' && input === '' && tags.length) {
            set(tags.slice(0, -1));
          }
        }}
      />
    </div>
  );
}
