import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router';
import { AppRoutes } from './app/routes';
import { preloadScreen } from './app/screens';
import { initCloudSync } from './lib/cloud/sync';

// A page may be opened by its file name ("/index.html", "/capture.html");
// the router works on route paths, so show the route path instead.
const routePath = window.location.pathname.replace(/(^|\/)index\.html$/, '$1').replace(/\.html$/, '');
if (routePath !== window.location.pathname) {
  window.history.replaceState(window.history.state, '', routePath + window.location.search + window.location.hash);
}

// The screen of this address loads alongside the start-up work.
void preloadScreen(routePath);

// Every save of the collection asks the cloud sync for an upload.
initCloudSync();

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <BrowserRouter>
        <AppRoutes />
      </BrowserRouter>
    </StrictMode>,
  );
}
