import react from '@vitejs/plugin-react';
import { configDefaults, defineConfig } from 'vitest/config';
import { tokenSheetPlugin } from './ui/foundation/tokenSheet.ts';
import { typefacePlugin } from './ui/foundation/typeface.ts';

// The daily area's rules turn instants into the device's days. Its rule tests run once in each of two
// zones on either side of UTC (Bogotá keeps UTC−5 all year), so nothing can lean on the machine's own.
const DAILY_RULES = 'ui/daily/**/*.test.ts';
const DAILY_ZONES = ['Asia/Seoul', 'America/Bogota'];

// The screens are one build that runs in the host's web views and in a plain browser. The service
// address and publishable key are build settings (VITE_SUPABASE_URL, VITE_SUPABASE_PUBLISHABLE_KEY);
// without them the screens talk to the local service.
export default defineConfig({
  root: 'ui',
  // Absolute asset paths: the consent page is opened at /oauth/consent, where relative paths would break.
  base: '/',
  plugins: [react(), typefacePlugin(), tokenSheetPlugin()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The content rules take fonts from the application's own files only, never from data: addresses.
    assetsInlineLimit: (file) => (file.endsWith('.woff2') ? false : undefined),
  },
  test: {
    root: '.',
    projects: [
      {
        extends: true,
        test: {
          name: 'screens',
          include: ['ui/**/*.test.{ts,tsx}'],
          exclude: [...configDefaults.exclude, DAILY_RULES],
          environment: 'happy-dom',
        },
      },
      ...DAILY_ZONES.map((zone) => ({
        extends: true as const,
        test: {
          name: `daily (${zone})`,
          include: [DAILY_RULES],
          environment: 'happy-dom' as const,
          env: { TZ: zone },
        },
      })),
      {
        test: {
          name: 'service',
          root: '.',
          include: ['service/tests/**/*.test.ts', 'scripts/tests/**/*.test.ts'],
          exclude: [...configDefaults.exclude, 'service/tests/postgres/**'],
          environment: 'node',
          testTimeout: 20000,
          hookTimeout: 60000,
        },
      },
      // The contract tests once more with the service on PostgreSQL (one server for the run, a database
      // per service cloned from a migrated template), and what only a shared server has: several
      // instances on one database.
      {
        test: {
          name: 'service (postgres)',
          root: '.',
          include: ['service/tests/contract/**/*.test.ts', 'service/tests/functions/**/*.test.ts', 'service/tests/postgres/**/*.test.ts'],
          environment: 'node',
          env: { NEUGEUT_TEST_ENGINE: 'postgres' },
          globalSetup: ['service/tests/support/postgres-setup.ts'],
          testTimeout: 20000,
          hookTimeout: 60000,
        },
      },
    ],
  },
});
