import { lazyComponent, whenIdle } from '../lib/lazy-component';

// Each screen is its own module: the first page parses only the frame and the
// screen it shows, and the others follow once it has painted.
export const InboxScreen = lazyComponent(() => import('./inbox/InboxScreen').then((m) => ({ default: m.InboxScreen })));
export const KnowledgeScreen = lazyComponent(() => import('./knowledge/KnowledgeScreen').then((m) => ({ default: m.KnowledgeScreen })));
export const CardsScreen = lazyComponent(() => import('./cards/CardsScreen').then((m) => ({ default: m.CardsScreen })));
export const ReviewRoute = lazyComponent(() => import('./review/ReviewRoute').then((m) => ({ default: m.ReviewRoute })));
export const SettingsPage = lazyComponent(() => import('./settings/SettingsPage').then((m) => ({ default: m.SettingsPage })));
export const LoginPage = lazyComponent(() => import('./login/LoginPage').then((m) => ({ default: m.LoginPage })));
export const TermsPage = lazyComponent(() => import('./legal/LegalPage').then((m) => ({ default: m.TermsPage })));
export const PrivacyPage = lazyComponent(() => import('./legal/LegalPage').then((m) => ({ default: m.PrivacyPage })));
export const CaptureScreen = lazyComponent(() => import('./capture/CaptureScreen').then((m) => ({ default: m.CaptureScreen })));

/** The screen of each route path; the screens a user moves between in the frame come first. */
export const SCREEN_OF_PATH = {
  '/': InboxScreen,
  '/knowledge': KnowledgeScreen,
  '/cards': CardsScreen,
  '/review': ReviewRoute,
  '/settings': SettingsPage,
  '/login': LoginPage,
  '/legal/terms': TermsPage,
  '/legal/privacy': PrivacyPage,
  '/capture': CaptureScreen,
} as const;

function screenOf(path: string) {
  return Object.hasOwn(SCREEN_OF_PATH, path) ? SCREEN_OF_PATH[path as keyof typeof SCREEN_OF_PATH] : undefined;
}

/** Starts loading the screen of `path`, if it has one. */
export function preloadScreen(path: string): Promise<void> {
  return (screenOf(path)?.preload() ?? Promise.resolve()).then(
    () => {},
    () => {},
  );
}

/** After the first paint, the frame's other screens load in free moments, one at a time. */
export function preloadFrameScreensWhenIdle(paths: readonly string[]): void {
  const rest = [...paths];
  const next = () => {
    const path = rest.shift();
    if (path === undefined) return;
    void preloadScreen(path).then(() => whenIdle(next));
  };
  whenIdle(next);
}
