// The records of the collection. Field names are the JSON keys used unchanged
// in memory, in local storage, in the cloud copy and in backups; an optional
// field that is not set is absent, not null.

export interface UserProfile {
  name: string;
  /** Empty when none was given. */
  email: string;
  /** Text shown in the avatar, normally the first character of the name. */
  avatar: string;
}

export interface Project {
  id: string;
  name: string;
  /** "#" and six hexadecimal digits. */
  color: string;
  /** Written at creation only; live counts come from countProjectNotes. */
  noteCount: number;
  /** Always present on root projects; optional on children. */
  children?: Project[];
}

export interface RootProject extends Project {
  children: Project[];
}

/** "web" | "manual" | "markdown" | "ai" as the app writes it; imported data may hold others. */
export type SourceKind = 'web' | 'manual' | 'markdown' | 'ai';

export interface Note {
  id: string;
  title: string;
  excerpt: string;
  source: SourceKind | (string & {});
  /** Root or child project; empty when the collection had no project. */
  projectId: string;
  tags: string[];
  /** "archived" for notes the app creates, "reviewing" on sample notes. */
  status: 'archived' | 'reviewing' | (string & {});
  /** YYYY-MM-DD, YYYY-MM-DD HH:MM (UTC) or a full ISO timestamp. */
  createdAt: string;
  favorite: boolean;
  /** Markdown, or HTML for older and sample notes (tell them apart with looksLikeHtml). */
  content: string;
  sourceUrl?: string;
}

export interface InboxItem {
  id: string;
  title: string;
  excerpt: string;
  mdContent?: string;
  source: SourceKind | (string & {});
  /** Only when source is "web". */
  url?: string;
  status: 'pending' | 'processing' | 'archived' | (string & {});
  /** YYYY-MM-DD HH:MM, UTC. */
  createdAt: string;
}

export type CardType = 'question' | 'article';
export type CardDifficulty = 'easy' | 'medium' | 'hard';
export type ReviewRating = 'again' | 'hard' | 'good' | 'easy';

export interface ReviewCard {
  id: string;
  /** Null for an independent card. */
  noteId: string | null;
  /** The project of an independent card; null or absent on note cards. */
  projectId?: string | null;
  noteTitle: string;
  type: CardType | (string & {});
  question: string;
  answer: string;
  difficulty: CardDifficulty | (string & {});
  /** Display text frozen in the language active when written. */
  lastReview: string;
  /** Display text frozen in the language active when written. */
  nextReview: string;
  repetitions: number;
  easeFactor: number;
  intervalDays: number;
  /** ISO 8601 UTC with milliseconds. */
  nextReviewDate: string;
  archived?: boolean;
}

/** A card's scheduling fields at one moment. */
export interface ScheduleState {
  repetitions: number;
  easeFactor: number;
  intervalDays: number;
  nextReviewDate: string;
}

/**
 * One answer given in the review. Written once, never changed; a deleted
 * card keeps its entries so the history stays true.
 */
export interface ReviewLogEntry {
  id: string;
  cardId: string;
  /** When the rating was given, ISO 8601 UTC with milliseconds. */
  time: string;
  rating: ReviewRating;
  /** The card's difficulty when rated. */
  difficulty: CardDifficulty | (string & {});
  /** Time the card was on screen before the answer, capped; absent when unknown. */
  durationMs?: number;
  before: ScheduleState;
  after: ScheduleState;
}

export interface StoreSnapshot {
  version: number;
  user?: UserProfile;
  projects: RootProject[];
  notes: Note[];
  inboxItems: InboxItem[];
  reviewCards: ReviewCard[];
  /** Absent in collections written before the log existed; read as empty. */
  reviewLog?: ReviewLogEntry[];
}

export interface Collection {
  user: UserProfile;
  projects: RootProject[];
  notes: Note[];
  inboxItems: InboxItem[];
  reviewCards: ReviewCard[];
  reviewLog: ReviewLogEntry[];
}
