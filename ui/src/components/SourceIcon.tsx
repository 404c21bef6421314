import { Bot, FileText, Globe, PenLine } from 'lucide-react';

const ICONS = { web: Globe, manual: PenLine, markdown: FileText, ai: Bot } as const;

export function SourceIcon({ source, size = 14 }: { source: string; size?: number }) {
  const Icon = Object.prototype.hasOwnProperty.call(ICONS, source) ? ICONS[source as keyof typeof ICONS] : null;
  return Icon ? <Icon size={size} aria-hidden="true" className="source-icon" /> : null;
}
