// The benchmark page. The runner opens it in Chromium and calls the measurements below; each returns
// plain numbers for the runner to print.

import { createRoot } from 'react-dom/client';
import { median, timeUntilDrawn } from '../../foundation/bench/timing';
import { writeTokens } from '../../foundation/tokens';
import 'virtual:pretendard.css';
import '../../foundation/global.css';
import '../../foundation/controls.css';
import { WebtoonScreen, type WebtoonCalls } from '../WebtoonPage';
import { PLATFORMS, WEEKDAYS, weekFrom, type Webtoon, type WeekdayKey } from '../webtoons';

const SYLLABLES = ['화', '산', '귀', '환', '나', '노', '마', '신', '전', '지', '적', '독', '자', '시', '점', '탑'];

/** Webtoons with Korean titles, one to three days each (one in nine every day), a fifth resting. */
function webtoonsOf(count: number): Webtoon[] {
  const list: Webtoon[] = [];
  for (let i = 0; i < count; i++) {
    let title = '';
    for (let k = 0, n = i + 7; k < 4 + (i % 5); k++, n = Math.floor(n / 3) + k * 11) title += SYLLABLES[n % SYLLABLES.length];
    const days: WeekdayKey[] =
      i % 9 === 0 ? [...WEEKDAYS] : WEEKDAYS.filter((_, d) => d === i % 7 || (i % 3 === 0 && d === (i + 3) % 7));
    list.push({
      id: `w${i}`,
      title: `${title} ${i}`,
      days,
      platform: PLATFORMS[i % PLATFORMS.length]!,
      url: i % 2 === 0 ? `https://comic.example/${i}` : null,
      status: i % 5 === 0 ? (i % 10 === 0 ? 'done' : 'paused') : 'reading',
    });
  }
  return list.sort((a, b) => (a.title < b.title ? -1 : 1));
}

/** The least any week must do: one pass into seven buckets, each sorted by code points. */
function bucketed(list: readonly Webtoon[]): number {
  const buckets: Webtoon[][] = [[], [], [], [], [], [], []];
  for (const webtoon of list) {
    if (webtoon.status !== 'reading') continue;
    for (const day of webtoon.days) buckets[WEEKDAYS.indexOf(day)]!.push(webtoon);
  }
  let total = 0;
  for (const bucket of buckets) total += bucket.sort((a, b) => (a.title < b.title ? -1 : 1)).length;
  return total;
}

/**
 * weekFrom beside the floor, per call. The browser's clock is coarse (a tenth of a millisecond or so),
 * so each sample times enough calls to take a few milliseconds.
 */
function week(count: number, runs: number) {
  const list = webtoonsOf(count);
  const calls = Math.max(1, Math.ceil(40_000 / count));
  const ours: number[] = [];
  const floor: number[] = [];
  let sink = weekFrom(list, 'thu').length + bucketed(list);
  for (let run = 0; run < runs; run++) {
    let started = performance.now();
    for (let i = 0; i < calls; i++) sink += weekFrom(list, 'thu').length;
    ours.push((performance.now() - started) / calls);
    started = performance.now();
    for (let i = 0; i < calls; i++) sink += bucketed(list);
    floor.push((performance.now() - started) / calls);
  }
  return { oursMs: median(ours), floorMs: median(floor), sink };
}

function callsWith(load: () => Promise<Webtoon[]>): WebtoonCalls {
  return { load, add: async () => {}, update: async () => {}, setStatus: async () => {}, remove: async () => {} };
}

/** The page waiting for its list, then the list arriving: the time to a committed, laid-out page. */
function renderList(count: number, runs: number) {
  const list = webtoonsOf(count);
  return timeUntilDrawn(
    runs,
    () => {
      let arrive: (list: Webtoon[]) => void = () => {};
      const calls = callsWith(() => new Promise((resolve) => (arrive = resolve)));
      return { element: <WebtoonScreen calls={calls} today="thu" />, release: () => arrive(list) };
    },
    (container) => container.querySelector('.webtoon-week') !== null,
  );
}

/** Leaves the page drawn with `count` webtoons, to look at. */
function show(count: number) {
  const list = webtoonsOf(count);
  createRoot(document.getElementById('root')!).render(<WebtoonScreen calls={callsWith(async () => list)} today="thu" />);
}

declare global {
  interface Window {
    webtoonBench: { week: typeof week; renderList: typeof renderList; show: typeof show };
  }
}

writeTokens(document.documentElement);
window.webtoonBench = { week, renderList, show };
