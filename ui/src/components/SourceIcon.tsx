import { Bot, FileText, Globe, PenLine } from 'lucide-react';

export const SOURCE_ICON_TYPES = { web: Globe, manual: PenLine, markdown: FileText, ai: Bot } as const;

export function SourceIcon({ source, size = 14 }: { source: string; size?: number }) {
  const Icon = Object.prototype.hasOwnProperty.call(SOURCE_ICON_TYPES, source) ? SOURCE_ICON_TYPES[source as keyof typeof SOURCE_ICON_TYPES] : null;
  return Icon ? <Icon size={size} aria-hidden="true" className="source-icon" /> : null;
}
