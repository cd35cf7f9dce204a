// The ledger benchmarks in Chromium; prints the figures.
import { withBenchPage } from '../../foundation/bench/benchPage.mjs';

const ms = (value) => `${value.toFixed(1)} ms`;

await withBenchPage('money/bench/index.html', { width: 1280, height: 800 }, async (page) => {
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
});
