import type { zh } from './zh';

/** Every translation key; a misspelt literal key fails the type check. */
export type LocaleKey = keyof typeof zh;
