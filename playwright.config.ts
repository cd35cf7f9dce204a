import { defineConfig } from '@playwright/test';

// Browser tests run in Debian's Chromium; no browser is ever downloaded.
export default defineConfig({
  testDir: 'ui/e2e',
  outputDir: 'build/e2e-output',
  fullyParallel: false,
  workers: 1,
  timeout: 30_000,
  use: {
    launchOptions: {
      executablePath: '/usr/bin/chromium',
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    },
    locale: 'ko-KR',
    timezoneId: 'Asia/Seoul',
  },
});
