// The few Node interfaces the build plugins use; the project carries no Node type package.
declare module 'node:fs' {
  export function existsSync(path: string): boolean;
  export function readFileSync(path: string): Uint8Array;
}
declare module 'node:module' {
  export function createRequire(url: string): { resolve(id: string): string };
}
declare module 'node:path' {
  export function dirname(path: string): string;
  export function join(...parts: string[]): string;
}
declare const process: { env: Record<string, string | undefined> };
