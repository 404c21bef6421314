/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import { pagesPlugin } from './build/pages';

export default defineConfig({
  base: '/',
  plugins: [pagesPlugin()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    chunkSizeWarningLimit: 2000,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}', 'build/**/*.test.ts'],
  },
});
