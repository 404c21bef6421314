import { logoMarkup } from './logo-svg';

/** The logo in the current text colour; the text lines take the page background. */
export function VeskoraLogo({ className, size = 22 }: { className?: string; size?: number }) {
  return (
    <svg
      className={className}
      width={size}
      height={size}
      viewBox="0 0 128 128"
      aria-hidden="true"
      focusable="false"
      dangerouslySetInnerHTML={{ __html: logoMarkup('currentColor', 'var(--c-surface, #fff)') }}
    />
  );
}
