/** The line icons of the manage list's tiles and headers. */
export type TileIconName = 'external' | 'archive' | 'restore' | 'trash';

/**
 * One element drawn from a mask in the stylesheet, in the text colour and at
 * the size its place sets, where an inline icon would add an SVG tree of four
 * to six elements to every tile a filter change draws.
 */
export function TileIcon({ name }: { name: TileIconName }) {
  return <span className={`tile-icon tile-icon-${name}`} aria-hidden="true" />;
}
