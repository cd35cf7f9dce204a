// The chat benchmarks in Chromium; prints the figures.
import { withBenchPage } from '../../foundation/bench/benchPage.mjs';

const fixed = (value, digits = 2) => value.toFixed(digits);

await withBenchPage('assistant/bench/index.html', { width: 1000, height: 800 }, async (page) => {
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
});
