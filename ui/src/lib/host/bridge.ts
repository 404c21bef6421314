// The desktop host injects one frozen object at document start, only into
// pages of its own scheme. Its presence is the single test for "inside the host".
import type { CommandCall, CommandResult, HostCommand } from './commands';

export interface HostBridge {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  startDragging(): Promise<void>;
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  close(): Promise<void>;
  isMaximized(): Promise<boolean>;
  onResized(handler: () => void): () => void;
  setTheme(theme: 'light' | 'dark' | null): Promise<void>;
  /**
   * Hands every stored entry of the collection to `each` as strings, as they
   * are read; resolves once all were handed over, rejects with the host's
   * error text when the read failed (possibly after some entries).
   */
  readStore(each: (key: string, value: string) => void): Promise<void>;
  readonly version: string;
}

declare global {
  interface Window {
    __VESKORA_HOST__?: HostBridge;
  }
}

export function hostBridge(): HostBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__VESKORA_HOST__;
}

export function isDesktopApp(): boolean {
  return hostBridge() !== undefined;
}

/**
 * Calls a host command (the names and types are in ./commands); the rejection
 * value is the command's plain error text.
 */
export function invoke<C extends HostCommand>(command: C, ...args: CommandCall<C>): Promise<CommandResult<C>> {
  const bridge = hostBridge();
  if (!bridge) return Promise.reject('not running inside the desktop host');
  return bridge.invoke<CommandResult<C>>(command, args[0] ?? {});
}
