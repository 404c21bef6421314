import { fetchProxyUrl } from '../service-address';
import { invoke, isDesktopApp } from '../host/bridge';
import type { PageContent } from '../host/commands';

/** A fetched page, whether the host fetched it or the fetch proxy did. */
export type { PageContent };

const ACCEPT = 'text/html,application/xhtml+xml';

/**
 * Fetches a page: through the host command inside the desktop app (no
 * cross-origin limits there), through the fetch proxy in a browser. Rejects with
 * the host's plain error text, or an Error carrying the proxy's message.
 */
export async function fetchUrlContent(url: string): Promise<PageContent> {
  if (isDesktopApp()) return invoke('collect_url', { url });

  const response = await fetch(`${fetchProxyUrl()}/fetch?url=${encodeURIComponent(url)}`, {
    headers: { Accept: ACCEPT },
  });
  const body = await response.text();
  if (!response.ok) throw new Error(proxyErrorMessage(response.status, body));
  return {
    html: body,
    finalUrl: response.headers.get('X-Final-Url') || url,
    contentType: response.headers.get('Content-Type') || 'text/html',
  };
}

function proxyErrorMessage(status: number, body: string): string {
  try {
    const parsed: unknown = JSON.parse(body);
    if (parsed && typeof parsed === 'object') {
      const message = (parsed as { message?: unknown }).message;
      if (typeof message === 'string' && message) return message;
    }
  } catch {
    // not JSON: the status says enough
  }
  return `HTTP ${status}`;
}
