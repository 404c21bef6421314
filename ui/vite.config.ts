/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import { ocrEnginePlugin } from './build/ocr-engine';
import { pagesPlugin } from './build/pages';

export default defineConfig({
  base: '/',
  plugins: [pagesPlugin(), ocrEnginePlugin()],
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
