// Builds the benchmark page with the screens' own build settings (into a folder of its own, so the
// screens' build never contains it), serves it, drives Debian's Chromium through it and prints figures.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build, preview } from 'vite';

const repo = fileURLToPath(new URL('../../../', import.meta.url));
const outDir = mkdtempSync(join(tmpdir(), 'neugeut-ledger-bench-'));
const settings = {
  configFile: join(repo, 'vite.config.ts'),
  root: join(repo, 'ui'),
  logLevel: 'warn',
  build: { outDir, emptyOutDir: true, rollupOptions: { input: { bench: join(repo, 'ui/money/bench/index.html') } } },
};
const ms = (value) => `${value.toFixed(1)} ms`;

let server;
let browser;
try {
  await build(settings);
  server = await preview({ ...settings, preview: { host: '127.0.0.1', port: 0 } });
  const url = server.resolvedUrls?.local[0];
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(`${url}money/bench/index.html`);
  await page.waitForFunction(() => window.ledgerBench !== undefined);

  const summary = await page.evaluate(() => window.ledgerBench.summarize(100_000, 21));
  console.log('summarizeLedger over 100,000 entries (one month, 10 categories, 5 budgets), median of 21 runs');
  console.log(`  summarizeLedger          ${ms(summary.oursMs)}`);
  console.log(`  bare sum loop (floor)    ${ms(summary.floorMs)}`);
  console.log(`  ratio (ours / floor)     ${(summary.oursMs / summary.floorMs).toFixed(2)}`);

  const sizes = [500, 5_000];
  const results = [];
  for (const count of sizes) {
    const result = await page.evaluate((n) => window.ledgerBench.renderMonth(n, 11), count);
    results.push(result);
    console.log(`Ledger page, ${count.toLocaleString('en')} entries in one month: data arrives → drawn (median of 11)`);
    console.log(`  React commit, style and layout  ${ms(result.laidOutMs)}  (max ${ms(result.laidOutMaxMs)})`);
    console.log(`  to the next frame               ${ms(result.frameMs)}`);
  }
  const [small, large] = results;
  console.log(`Ten times the entries: ${(large.laidOutMs / small.laidOutMs).toFixed(2)}x the time to lay out`);
  console.log(`Goal: under 100 ms for 5,000 entries — ${large.laidOutMs < 100 ? 'met' : 'NOT met'} (${ms(large.laidOutMs)})`);
} finally {
  await browser?.close();
  await server?.close();
  rmSync(outDir, { recursive: true, force: true });
}
