// The game screens' benchmarks in Chromium; prints the figures.
import { withBenchPage } from '../../foundation/bench/benchPage.mjs';

const ms = (value) => `${value.toFixed(3)} ms`;
const GOAL_MS = 2;
const verdict = (value) => (value < GOAL_MS ? 'met' : 'NOT met');

await withBenchPage('game/bench/index.html', { width: 1280, height: 800 }, async (page) => {
  await page.waitForFunction(() => window.gameBench !== undefined);

  const picker = await page.evaluate(() => window.gameBench.picker(172, 21));
  console.log('Picker ranking, 172 champions, per keystroke (median of 21 rounds of 41 keystrokes)');
  console.log(`  median ${ms(picker.medianMs)}, 95th percentile ${ms(picker.p95Ms)}  — goal < ${GOAL_MS} ms: ${verdict(picker.p95Ms)}`);

  const augments = await page.evaluate(() => window.gameBench.augments(2_000, 21));
  console.log('Augment ranking, dictionary of 2,000 entries, per keystroke (median of 21 rounds of 26 keystrokes)');
  console.log(`  median ${ms(augments.medianMs)}, 95th percentile ${ms(augments.p95Ms)}  — goal < ${GOAL_MS} ms: ${verdict(augments.p95Ms)}`);
  console.log(`  bare name scan (floor) ${ms(augments.floorMs)}, ratio ${(augments.medianMs / augments.floorMs).toFixed(2)}`);

  const markup = await page.evaluate(() => window.gameBench.markup(21));
  console.log(`Markup to lines, a description of ${markup.length} characters (21 rounds of 50 runs)`);
  console.log(`  median ${ms(markup.medianMs)}, 95th percentile ${ms(markup.p95Ms)}  — goal < ${GOAL_MS} ms: ${verdict(markup.p95Ms)}`);
});
