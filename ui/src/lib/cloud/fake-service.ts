// An in-memory stand-in for the sync service, for the client tests: accounts,
// bearer tokens and one snapshot per account, stamped with the (fake) clock.
import { vi } from 'vitest';

export interface RecordedCall {
  method: string;
  path: string;
  headers: Record<string, string>;
  body: unknown;
}

type Reply = { status: number; body?: unknown; raw?: string };
// The fields the routes read; absent ones fail the route as the server would.
type RequestBody = { email: string; password: string; name: string; data: unknown };

export function fakeService(base = 'http://api.test') {
  const users = new Map<string, { password: string; name: string }>();
  const tokens = new Map<string, string>();
  const snapshots = new Map<string, { data: unknown; updated_at: string }>();
  const calls: RecordedCall[] = [];
  let nextToken = 1;
  const control = {
    /** no answer at all, as when the network is down */
    offline: false,
    /** replaces the next answer once */
    override: null as Reply | null,
  };

  function route(method: string, path: string, headers: Record<string, string>, body: RequestBody): Reply {
    const token = headers.Authorization?.replace(/^Bearer /, '');
    const email = token ? tokens.get(token) : undefined;
    const needAuth = () => (email ? null : { status: 401, body: { error: 'unauthenticated' } });
    switch (`${method} ${path}`) {
      case 'POST /api/auth/register': {
        if (users.has(body.email)) return { status: 409, body: { error: 'User already registered' } };
        users.set(body.email, { password: body.password, name: body.name });
        return signIn(body.email);
      }
      case 'POST /api/auth/login': {
        const user = users.get(body.email);
        if (!user || user.password !== body.password) return { status: 400, body: { error: 'Invalid login credentials' } };
        return signIn(body.email);
      }
      case 'POST /api/auth/logout':
        if (token) tokens.delete(token);
        return { status: 204, raw: '' };
      case 'GET /api/auth/me':
        return needAuth() ?? { status: 200, body: { email, name: users.get(email!)!.name } };
      case 'GET /api/snapshot': {
        const copy = snapshots.get(email!);
        return needAuth() ?? { status: 200, body: copy ?? { data: null, updated_at: null } };
      }
      case 'PUT /api/snapshot':
        return needAuth() ?? (snapshots.set(email!, { data: body.data, updated_at: new Date().toISOString() }), { status: 200, body: { ok: true } });
      case 'DELETE /api/snapshot':
        return needAuth() ?? (snapshots.delete(email!), { status: 204, raw: '' });
      default:
        return { status: 404, body: { error: 'not found' } };
    }
  }

  function signIn(email: string): Reply {
    const token = `t${nextToken++}`;
    tokens.set(token, email);
    return { status: 200, body: { token, user: { email, name: users.get(email)!.name } } };
  }

  const fetch = vi.fn(async (url: string, init: RequestInit = {}) => {
    if (control.offline) throw new TypeError('Failed to fetch');
    if (!url.startsWith(base)) throw new TypeError('unexpected host ' + url);
    const method = init.method ?? 'GET';
    const path = url.slice(base.length);
    const headers = { ...(init.headers as Record<string, string> | undefined) };
    const body = typeof init.body === 'string' ? JSON.parse(init.body) : undefined;
    calls.push({ method, path, headers, body });
    const reply = control.override ?? route(method, path, headers, body);
    control.override = null;
    const text = reply.raw ?? (reply.body === undefined ? '' : JSON.stringify(reply.body));
    return { status: reply.status, text: async () => text } as unknown as Response;
  });

  return {
    fetch,
    calls,
    control,
    users,
    tokens,
    snapshots,
    /** Puts a snapshot in place as if another device had uploaded it at `at`. */
    seedSnapshot(email: string, data: unknown, at: Date) {
      snapshots.set(email, { data, updated_at: at.toISOString() });
    },
  };
}
