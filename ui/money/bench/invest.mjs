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

  const series = await page.evaluate(() => window.investBench.series(800, 51));
  console.log('800 daily candles: aggregation and every series (3 averages, RSI, places, snapshot), median of 51');
  console.log(`  일봉 ${ms(series.dayMs)}   주봉 ${ms(series.weekMs)}   월봉 ${ms(series.monthMs)}`);
  console.log(`  one pass over the closes (floor)   ${ms(series.floorMs)}`);
  const slowest = Math.max(series.dayMs, series.weekMs, series.monthMs);
  console.log(`Goal: each interval under 5 ms — ${verdict(slowest, 5)}`);

  const build = await page.evaluate(() => window.investBench.buildChart(800, 15));
  console.log('Chart widget with 800 daily bars, 760 × 420 px (median of 15)');
  console.log(`  building (series, panes, price lines, range)   ${ms(build.buildMs)}  (max ${ms(build.buildMaxMs)})`);
  console.log(`  to the first frame drawn                       ${ms(build.frameMs)}`);
  console.log(`Goal: building under 50 ms — ${verdict(build.buildMs, 50)}`);

  const box = await page.evaluate(() => window.investBench.mountChartCard());
  const moves = 120;
  for (let i = 0; i < moves; i++) {
    // Across the main pane and back, a bar or more each step.
    const x = box.x + 20 + ((i * 37) % Math.floor(box.width - 100));
    await page.mouse.move(x, box.y + 150);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve))));
  }
  const stats = await page.evaluate(() => window.benchChartStats);
  const sorted = [...stats.latencies].sort((a, b) => a - b);
  const p50 = sorted[Math.floor(sorted.length / 2)] ?? NaN;
  const p95 = sorted[Math.floor(sorted.length * 0.95)] ?? NaN;
  console.log(`Crosshair over the chart card: ${moves} moves, ${stats.legendChanges} legend changes`);
  console.log(`  pointer event → legend changed   p50 ${ms(p50)}   p95 ${ms(p95)}`);
  console.log(`  chart card drawn again by React  ${stats.cardRenders} times`);
  console.log(`Goal: under 2 ms per move without drawing the card again — ${p50 < 2 && stats.cardRenders === 0 ? 'met' : 'NOT met'}`);
});
