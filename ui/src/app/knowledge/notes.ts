import { tr, type Locale } from '../../lib/i18n';
import { genId } from '../../lib/store/db';
import type { Note, RootProject } from '../../lib/store/types';

export type NoteTab = 'all' | 'favorites';

const DAY_MS = 86_400_000;
const DATE_ONLY = /^\d{4}-\d{2}-\d{2}$/;
const DATE_MINUTES = /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}$/;
const ISO_FULL = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}/;

/**
 * Milliseconds of a stored creation time, NaN when it is no date. The short
 * forms are UTC like the full one; the engine alone would read the form with
 * minutes as local time.
 */
export function createdAtMs(createdAt: string): number {
  if (DATE_MINUTES.test(createdAt)) return Date.parse(createdAt.replace(' ', 'T') + ':00Z');
  return Date.parse(createdAt);
}

/** "Today", "Yesterday", "3 days ago", then the date without its year. */
export function relativeDate(createdAt: string, locale: Locale, now: number = Date.now()): string {
  const at = createdAtMs(createdAt);
  if (!Number.isNaN(at)) {
    // a clock set back (or a note from another device ahead of it) counts as today
    const days = Math.max(0, Math.floor((now - at) / DAY_MS));
    if (days === 0) return tr('time.today');
    if (days === 1) return tr('time.yesterday');
    if (days < 7) return tr('time.daysAgo', { n: days });
  }
  if (locale === 'zh') {
    // A full time stamp (notes made here) is cut like the minute form: its
    // seconds and zone would read as noise.
    return ISO_FULL.test(createdAt) ? createdAt.slice(5, 16).replace('T', ' ') : createdAt.slice(5);
  }
  if (Number.isNaN(at)) return createdAt;
  return (DATE_ONLY.test(createdAt) ? UTC_DAY : LOCAL_DAY).format(at);
}

// Made once: building a formatter per call costs more than the whole row.
const LOCAL_DAY = new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric' });
// A date without a time is a UTC day; in local time it could show the day before.
const UTC_DAY = new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', timeZone: 'UTC' });

/** Tags from the comma-separated text: ASCII or full-width commas, trimmed, no empties. */
export function splitTags(text: string): string[] {
  return text
    .split(/[,，]/)
    .map((t) => t.trim())
    .filter(Boolean);
}

/** A note as the panel holds it before its first save. */
export function newNoteDraft(selected: string | null, projects: readonly RootProject[]): Note {
  return {
    id: genId('n'),
    title: '',
    excerpt: '',
    source: 'manual',
    projectId: selected ?? projects[0]?.id ?? '',
    tags: [],
    status: 'archived',
    createdAt: new Date().toISOString(),
    favorite: false,
    content: '',
  };
}

/** A title cut for a confirmation: 24 characters, then "…". */
export function shortTitle(title: string, max = 24): string {
  return title.length > max ? title.slice(0, max) + '…' : title;
}

/** The root project that has `id` as a direct child, if any. */
export function parentOf(projects: readonly RootProject[], id: string): RootProject | undefined {
  return projects.find((p) => (p.children ?? []).some((c) => c.id === id));
}
