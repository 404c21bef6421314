import { Suspense } from 'react';
import { Route, Routes } from 'react-router';
import '../components/widgets.css';
import { AnalyticsInit } from '../lib/cloud/AnalyticsInit';
import { BootPlaceholder } from './BootPlaceholder';
import { MainLayout } from './frame/MainLayout';
import { NotFound } from './NotFound';
import { CaptureScreen, CardsScreen, InboxScreen, KnowledgeScreen, LoginPage, PrivacyPage, ReviewRoute, SettingsPage, TermsPage } from './screens';

// Every route has a prerendered page (build/pages.ts). The framed routes share
// one MainLayout, so moving between them by link keeps the frame mounted. The
// screens load on demand; a move by link is a transition, so the screen on
// view stays until the next one is ready, and the boundary's placeholder only
// shows on a first load.
export const ROUTE_PATHS = [
  '/',
  '/knowledge',
  '/cards',
  '/review',
  '/settings',
  '/login',
  '/legal/terms',
  '/legal/privacy',
  '/capture',
] as const;

export function AppRoutes() {
  return (
    <>
      <AnalyticsInit />
      <Suspense fallback={<BootPlaceholder />}>
        <Routes>
          <Route element={<MainLayout />}>
            <Route path="/" element={<InboxScreen />} />
            <Route path="/knowledge" element={<KnowledgeScreen />} />
            <Route path="/cards" element={<CardsScreen />} />
            <Route path="/review" element={<ReviewRoute />} />
            <Route path="/settings" element={<SettingsPage />} />
          </Route>
          <Route path="/login" element={<LoginPage />} />
          <Route path="/legal/terms" element={<TermsPage />} />
          <Route path="/legal/privacy" element={<PrivacyPage />} />
          <Route path="/capture" element={<CaptureScreen />} />
          <Route path="*" element={<NotFound />} />
        </Routes>
      </Suspense>
    </>
  );
}
