export * from './types';
export * from './db';
export * from './sample';
