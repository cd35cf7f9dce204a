// Builds the benchmark page, serves it, drives Debian's Chromium through it and prints the figures.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from '@playwright/test';
import { build, preview } from 'vite';

const configFile = fileURLToPath(new URL('./vite.config.ts', import.meta.url));
const outDir = mkdtempSync(join(tmpdir(), 'neugeut-chat-bench-'));
const fixed = (value, digits = 2) => value.toFixed(digits);

let server;
let browser;
try {
  await build({ configFile, logLevel: 'warn', build: { outDir } });
  server = await preview({ configFile, logLevel: 'warn', build: { outDir }, preview: { host: '127.0.0.1', port: 0 } });
  const url = server.resolvedUrls?.local[0];
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  await page.goto(`${url}assistant/bench/index.html`);
  await page.waitForFunction(() => window.bench !== undefined);

  const split = await page.evaluate(() => window.bench.splitterThroughput(15, 20));
  console.log('Event splitter, 10,000-character reply in 2,000 delta events, one chunk per event');
  console.log(`  stream: ${fixed(split.bytes / 1e6, 1)} MB per run, median of 15 runs`);
  console.log(`  EventSplitter       ${fixed(split.oursMBps, 1)} MB/s`);
  console.log(`  eventsource-parser  ${fixed(split.peerMBps, 1)} MB/s`);
  console.log(`  ratio (ours / peer) ${fixed(split.oursMBps / split.peerMBps)}`);

  const runs = [];
  for (const [length, pieces] of [
    [10_000, 2_000],
    [20_000, 4_000],
  ]) {
    const result = await page.evaluate(([l, p]) => window.bench.streaming(l, p), [length, pieces]);
    runs.push(result);
    console.log(`Streaming a ${length.toLocaleString('en')}-character reply in ${pieces.toLocaleString('en')} pieces (React update + layout per piece)`);
    console.log(`  per piece: median ${fixed(result.medianMs)} ms, p99 ${fixed(result.p99Ms)} ms, max ${fixed(result.maxMs)} ms; ${result.over16} pieces over 16 ms`);
    console.log(`  first tenth ${fixed(result.firstTenthMs)} ms/piece, last tenth ${fixed(result.lastTenthMs)} ms/piece; total ${fixed(result.totalMs, 0)} ms`);
    console.log(`  frames: median ${fixed(result.frameMs, 1)} ms, ${result.longFrames} longer than 1.5 frames`);
  }
  const [short, long] = runs;
  console.log(`Total work, twice the text: ${fixed(long.totalMs / short.totalMs)}x (2 means linear, 4 quadratic)`);
} finally {
  await browser?.close();
  await server?.close();
  rmSync(outDir, { recursive: true, force: true });
}
