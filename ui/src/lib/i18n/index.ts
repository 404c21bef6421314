export * from './locale';
export * from './theme';
