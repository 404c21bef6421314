/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import { ocrEnginePlugin } from './build/ocr-engine';
import { ocrModelsPlugin } from './build/ocr-models';
import { pagesPlugin } from './build/pages';

export default defineConfig({
  base: '/',
  plugins: [pagesPlugin(), ocrEnginePlugin(), ocrModelsPlugin()],
  // the accurate OCR engine's worker imports the runtime as a module
  worker: { format: 'es' },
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
