import { Route, Routes } from 'react-router';
import { BootPlaceholder } from './BootPlaceholder';
import { NotFound } from './NotFound';

// Path → screen. Screens land here as they are built; until then a route keeps
// the boot placeholder its prerendered page already shows.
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
    <Routes>
      {ROUTE_PATHS.map((path) => (
        <Route key={path} path={path} element={<BootPlaceholder />} />
      ))}
      <Route path="*" element={<NotFound />} />
    </Routes>
  );
}
