// Address resolution shared by the Markdown helpers and the article pipeline.
// Addresses that already carry a scheme (http:, data:, blob:, …) are never touched.

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

export function hasScheme(address: string): boolean {
  return SCHEME.test(address);
}

/** True for a base that the URL parser accepts on its own (an absolute address). */
export function isAbsoluteUrl(base: string): boolean {
  if (!base) return false;
  try {
    new URL(base);
    return true;
  } catch {
    return false;
  }
}

/** Resolves one address against a base; any failure leaves the address as it was. */
export function resolveAgainstBase(address: string, base: string): string {
  if (!address || hasScheme(address)) return address;
  try {
    if (address.startsWith('//')) return new URL(base).protocol + address;
    return new URL(address, base).href;
  } catch {
    return address;
  }
}
