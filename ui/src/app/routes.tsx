import { Route, Routes } from 'react-router';
import '../components/widgets.css';
import { AnalyticsInit } from '../lib/cloud/AnalyticsInit';
import { CaptureScreen } from './capture/CaptureScreen';
import { CardsScreen } from './cards/CardsScreen';
import { MainLayout } from './frame/MainLayout';
import { KnowledgeScreen } from './knowledge/KnowledgeScreen';
import { NotFound } from './NotFound';
import { InboxScreen } from './inbox/InboxScreen';
import { PrivacyPage, TermsPage } from './legal/LegalPage';
import { LoginPage } from './login/LoginPage';
import { ReviewRoute } from './review/ReviewRoute';
import { SettingsPage } from './settings/SettingsPage';

// Every route has a prerendered page (build/pages.ts). The framed routes share
// one MainLayout, so moving between them by link keeps the frame mounted.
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
    </>
  );
}
