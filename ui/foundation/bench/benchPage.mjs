// The frame every benchmark page runs in: builds the page with the screens' own build settings (so it
// measures the code users get) into a scratch folder of its own (so the screens' build never contains
// it), serves it, opens it in Debian's Chromium and hands the page to the measurements. Everything is
// taken down again afterwards, also when a measurement fails.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build, preview } from 'vite';

const repo = fileURLToPath(new URL('../../../', import.meta.url));

/**
 * @param {string} html the page's path under ui/, e.g. "money/bench/index.html"
 * @param {{ width: number, height: number }} viewport
 * @param {(page: import('playwright-core').Page) => Promise<void>} measure
 */
export async function withBenchPage(html, viewport, measure) {
  const outDir = mkdtempSync(join(tmpdir(), 'neugeut-bench-'));
  const settings = {
    configFile: join(repo, 'vite.config.ts'),
    root: join(repo, 'ui'),
    logLevel: 'warn',
    build: { outDir, emptyOutDir: true, rollupOptions: { input: { bench: join(repo, 'ui', html) } } },
  };
  let server;
  let browser;
  try {
    await build(settings);
    server = await preview({ ...settings, preview: { host: '127.0.0.1', port: 0 } });
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
    const page = await browser.newPage({ viewport });
    await page.goto(`${server.resolvedUrls?.local[0]}${html}`);
    await measure(page);
  } finally {
    await browser?.close();
    await server?.close();
    rmSync(outDir, { recursive: true, force: true });
  }
}
