export * from './types';
export * from './db';
export * from './sample';
export * from './schedule';
export * from './operations';
