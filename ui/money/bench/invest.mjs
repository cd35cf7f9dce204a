// The investment benchmarks in Chromium; prints the figures.
import { withBenchPage } from '../../foundation/bench/benchPage.mjs';

const ms = (value) => `${value.toFixed(2)} ms`;
const verdict = (value, goal) => `${value < goal ? 'met' : 'NOT met'} (${ms(value)} against ${goal} ms)`;

await withBenchPage('money/bench/invest.html', { width: 1440, height: 900 }, async (page) => {
  await page.waitForFunction(() => window.investBench !== undefined);

  const rules = await page.evaluate(() => window.investBench.rules(10_000, 31));
  console.log(`Journal of 10,000 trades over 50 instruments, review of ${rules.month}, median of 31 runs`);
  console.log(`  computePositions             ${ms(rules.foldMs)}`);
  console.log(`  valuePortfolio (with fold)   ${ms(rules.valuationMs)}`);
  console.log(`  reviewMonth                  ${ms(rules.reviewMs)}`);
  console.log(`  bare quantity pass (floor)   ${ms(rules.floorMs)}`);
  console.log(`  ratio (valuation + review) / floor   ${(rules.pageMs / rules.floorMs).toFixed(1)}`);
  console.log(`Goal: fold, valuation and review under 20 ms — ${verdict(rules.pageMs, 20)}`);

  const render = await page.evaluate(() => window.investBench.renderJournal(10_000, 11));
  console.log('Investment page, 10,000 trades: quotes arrive → drawn (median of 11)');
  console.log(`  valuation, review, React commit, style and layout  ${ms(render.laidOutMs)}  (max ${ms(render.laidOutMaxMs)})`);
  console.log(`  to the next frame                                   ${ms(render.frameMs)}`);
  console.log(`Goal: the page drawn under 100 ms — ${verdict(render.laidOutMs, 100)}`);
});
