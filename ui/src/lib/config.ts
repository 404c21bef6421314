// Service addresses fixed at build time (Vite environment). Empty means the
// service is not configured: the matching feature stays off.
function setting(value: string | undefined): string {
  return (value ?? '').trim().replace(/\/+$/, '');
}

export const API_BASE_URL = setting(import.meta.env.VITE_API_BASE_URL);
export const FETCH_PROXY_URL = setting(import.meta.env.VITE_FETCH_PROXY_URL);
export const ANALYTICS_URL = setting(import.meta.env.VITE_ANALYTICS_URL);
export const DOWNLOAD_URL = setting(import.meta.env.VITE_DOWNLOAD_URL) || 'https://veskora.app/download';
