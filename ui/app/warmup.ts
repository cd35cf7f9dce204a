import screenCharacters from 'virtual:screen-characters';

// What a page needs on its first visit, fetched ahead while the window has nothing else to do, so that the
// first visit waits about as little as a later one: each page's code (and with it its styles), then the
// typeface's pieces for the screens' own texts in the weights most of them are drawn in. One step at a
// time, each when the window is idle, beginning a moment after the start so the first screen and its data
// come first.

const AFTER_START_MS = 1500;
// Body text, labels and buttons, titles; 500 is rarer, and a piece missed here is fetched when drawn.
const TYPEFACE_WEIGHTS_AHEAD = ['400', '600', '700'] as const;

/** The performance mark set once every step has run. */
export const WARMED_UP_MARK = 'neugeut:warmed-up';

export type WarmupStep = () => Promise<unknown>;

function whenIdle(): Promise<void> {
  return new Promise((idle) => {
    if ('requestIdleCallback' in window) requestIdleCallback(() => idle(), { timeout: 2000 });
    else setTimeout(idle, 100);
  });
}

/** Loads the typeface's pieces for every syllable of the screens' texts, one weight per step. */
export function typefaceSteps(): WarmupStep[] {
  return TYPEFACE_WEIGHTS_AHEAD.map(
    (weight) => () => document.fonts.load(`${weight} 16px Pretendard`, screenCharacters),
  );
}

/** Runs the steps one after another, each when the window is idle, from a moment after the page has loaded. */
export function warmUpAfterStart(steps: readonly WarmupStep[]): void {
  const run = async () => {
    await new Promise((later) => setTimeout(later, AFTER_START_MS));
    for (const step of steps) {
      await whenIdle();
      try {
        await step();
      } catch {
        // Fetched again on the first visit, which then says what failed.
      }
    }
    // For the benchmarks and the profiler: when everything ahead has arrived.
    performance.mark(WARMED_UP_MARK);
  };
  if (document.readyState === 'complete') void run();
  else window.addEventListener('load', () => void run(), { once: true });
}
