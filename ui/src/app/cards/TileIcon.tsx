import { Archive, ArchiveRestore, ExternalLink, Trash2 } from 'lucide-react';
import { maskIconClass } from '../../components/mask-icon';

// Made once, when the module loads: every tile a filter change draws then
// shows each icon as one masked element instead of an SVG tree.
const CLASSES = {
  groupLink: maskIconClass(ExternalLink, 13),
  noteLink: maskIconClass(ExternalLink, 12),
  archive: maskIconClass(Archive, 14),
  restore: maskIconClass(ArchiveRestore, 14),
  trash: maskIconClass(Trash2, 14),
};

/** The line icons of the manage list's tiles and group headers. */
export type TileIconName = keyof typeof CLASSES;

export function TileIcon({ name }: { name: TileIconName }) {
  return <span className={`tile-icon ${CLASSES[name]}`} aria-hidden="true" />;
}
