// The wait a user meets on opening a page: each page of the main layout, from the press in the sidebar to
// the page drawn with its data, its pictures and its typeface, the first time (its code, styles and
// typeface pieces may still have to arrive, unless they were fetched ahead) and again later (all of it at
// hand). The session starts as a user's would: signed in, the dashboard drawn, and a few seconds of
// reading after the main window has fetched ahead what it does, before the first press.
//
// Environment: NEUGEUT_SERVICE_BIN (the local service), BENCH_READ_MS (the pause after the dashboard and
// between pages, default 3000 and 500).
import { fileURLToPath } from 'node:url';
import { withSignedInPage } from './screensAndService.mjs';

const repo = fileURLToPath(new URL('../../../', import.meta.url));
const readMs = Number(process.env.BENCH_READ_MS ?? 3000);
const betweenMs = 500;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// In the page: presses the sidebar's button for `label` and answers the milliseconds until the page is
// drawn: its content in place, nothing left loading, every picture decoded, the typeface's pieces loaded,
// and the frame after that.
async function visit(page, label) {
  return page.evaluate(async (label) => {
    const button = [...document.querySelectorAll('nav[aria-label="페이지"] button')].find(
      (candidate) => candidate.textContent.trim() === label);
    const main = document.querySelector('main');
    const frame = () => new Promise((next) => requestAnimationFrame(() => next()));
    const started = performance.now();
    button.click();
    for (;;) {
      await frame();
      const content = main.lastElementChild;
      const drawn = content && content.childElementCount > 0 && !main.textContent.includes('불러오는 중') &&
        [...main.querySelectorAll('img')].every((picture) => picture.complete) &&
        document.fonts.status === 'loaded' && button.getAttribute('aria-current') === 'page';
      if (drawn) break;
    }
    await frame();
    return performance.now() - started;
  }, label);
}

await withSignedInPage(repo, 'page-visits', async ({ page, service }) => {
  const labels = await page.locator('nav[aria-label="페이지"] button').allTextContents();
  const [start, ...others] = labels.map((label) => label.trim());
  // What the main window fetches ahead, while the user reads the dashboard.
  // (A build that fetches nothing ahead is measured after 10 s.)
  const warmedUp = await page.evaluate(() => new Promise((done) => {
    const seen = () => performance.getEntriesByName('neugeut:warmed-up')[0];
    if (seen()) return done(seen().startTime);
    new PerformanceObserver(() => seen() && done(seen().startTime)).observe({ type: 'mark', buffered: true });
    setTimeout(() => done(null), 10_000);
  }));
  await sleep(readMs);

  const first = {};
  const again = {};
  for (const label of others) {
    first[label] = await visit(page, label);
    await sleep(betweenMs);
  }
  // Back to the start page, then every page again, each from a different one.
  await visit(page, start);
  for (const label of others) {
    await sleep(betweenMs);
    again[label] = await visit(page, label);
  }

  const [load] = await import('node:os').then((os) => os.loadavg());
  console.log(`each page opened from the sidebar: first time against again later (Chromium, demo user); load average ${load.toFixed(1)}`);
  console.log(warmedUp === null ? 'nothing fetched ahead' : `everything fetched ahead ${(warmedUp / 1000).toFixed(1)} s after the page's start`);
  console.log(`${'page'.padEnd(12)}${'first'.padStart(10)}${'again'.padStart(10)}${'ratio'.padStart(8)}`);
  const ratios = [];
  for (const label of others) {
    const ratio = first[label] / again[label];
    ratios.push(ratio);
    console.log(`${label.padEnd(12)}${(first[label].toFixed(0) + ' ms').padStart(10)}${(again[label].toFixed(0) + ' ms').padStart(10)}${ratio.toFixed(2).padStart(8)}`);
  }
  const firstMedian = median(Object.values(first));
  const againMedian = median(Object.values(again));
  console.log(`medians over the pages: first ${firstMedian.toFixed(0)} ms, again ${againMedian.toFixed(0)} ms, ` +
    `ratio of medians ${(firstMedian / againMedian).toFixed(2)}, median ratio ${median(ratios).toFixed(2)} (goal <= 1.5)`);
});
