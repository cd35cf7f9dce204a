// The webtoon benchmarks in Chromium; prints the figures.
import { withBenchPage } from '../../foundation/bench/benchPage.mjs';

const ms = (value) => `${value.toFixed(value < 1 ? 4 : 1)} ms`;

await withBenchPage('webtoons/bench/index.html', { width: 1280, height: 800 }, async (page) => {
  await page.waitForFunction(() => window.webtoonBench !== undefined);

  for (const count of [50, 2_000]) {
    const week = await page.evaluate((n) => window.webtoonBench.week(n, 21), count);
    console.log(`weekFrom over ${count.toLocaleString('en')} webtoons (a fifth resting), per call, median of 21 runs`);
    console.log(`  weekFrom                          ${ms(week.oursMs)}`);
    console.log(`  bucket by day, code point sort    ${ms(week.floorMs)}`);
    console.log(`  ratio (ours / floor)              ${(week.oursMs / week.floorMs).toFixed(2)}`);
  }

  const results = [];
  for (const count of [30, 300]) {
    const result = await page.evaluate((n) => window.webtoonBench.renderList(n, 11), count);
    results.push(result);
    console.log(`Webtoon page, ${count} webtoons: data arrives → drawn (median of 11)`);
    console.log(`  React commit, style and layout  ${ms(result.laidOutMs)}  (max ${ms(result.laidOutMaxMs)})`);
    console.log(`  to the next frame               ${ms(result.frameMs)}`);
  }
  const [small, large] = results;
  console.log(`Ten times the webtoons: ${(large.laidOutMs / small.laidOutMs).toFixed(2)}x the time to lay out`);
});
