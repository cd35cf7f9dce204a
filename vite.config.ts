import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

// The screens are one build that runs in the host's web views and in a plain browser. The service
// address and publishable key are build settings (VITE_SUPABASE_URL, VITE_SUPABASE_PUBLISHABLE_KEY);
// without them the screens talk to the local service.
export default defineConfig({
  root: 'ui',
  // Absolute asset paths: the consent page is opened at /oauth/consent, where relative paths would break.
  base: '/',
  plugins: [react()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
  },
  test: {
    root: '.',
    projects: [
      {
        extends: true,
        test: {
          name: 'screens',
          include: ['ui/**/*.test.{ts,tsx}'],
          environment: 'happy-dom',
        },
      },
      {
        test: {
          name: 'service',
          root: '.',
          include: ['service/tests/**/*.test.ts', 'scripts/tests/**/*.test.ts'],
          environment: 'node',
          testTimeout: 20000,
          hookTimeout: 60000,
        },
      },
    ],
  },
});
