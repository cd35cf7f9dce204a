// Timing inside a benchmark page (it runs in the browser, beside the code it measures): the median, the
// frame waits, and "until drawn", the time from a screen's data arriving to its page being laid out.

import type { ReactNode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';

export function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? NaN;
}

/** Resolves at the next animation frame, with its time. */
export const nextFrame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));

/** Resolves once the next frame has been painted, with the time then. */
export const afterPaint = () =>
  new Promise<number>((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()))));

/** A screen drawn with its loads held back, and the way to let their answers arrive. */
export interface HeldScreen {
  element: ReactNode;
  release: () => void;
}

export interface DrawnTimes {
  /** From the answers to the page's DOM committed and laid out (median, and the slowest run). */
  laidOutMs: number;
  laidOutMaxMs: number;
  /** From the answers to the frame after it. */
  frameMs: number;
}

/**
 * The screen waiting for its data, then the data arriving: the time from the answers to the page's DOM
 * being committed and laid out (`isDrawn` tells when it holds what the data draws), and to the frame
 * after it. Each run draws a fresh screen from `hold` into a container of its own under `#root`.
 */
export async function timeUntilDrawn(
  runs: number,
  hold: () => HeldScreen,
  isDrawn: (container: HTMLElement) => boolean,
): Promise<DrawnTimes> {
  const laidOut: number[] = [];
  const frames: number[] = [];
  // One run more than asked, the first not counted: it pays for compiling the page's code.
  for (let run = -1; run < runs; run++) {
    const container = document.createElement('div');
    document.getElementById('root')?.append(container);
    const screen = hold();
    const root = createRoot(container);
    flushSync(() => root.render(screen.element));
    await nextFrame();
    await nextFrame();

    const drawn = new Promise<number>((resolve) => {
      const observer = new MutationObserver(() => {
        if (!isDrawn(container)) return;
        observer.disconnect();
        void container.offsetHeight;
        resolve(performance.now());
      });
      observer.observe(container, { childList: true, subtree: true });
    });
    const started = performance.now();
    screen.release();
    const laidOutAt = await drawn;
    const frameAt = await afterPaint();
    if (run >= 0) {
      laidOut.push(laidOutAt - started);
      frames.push(frameAt - started);
    }

    root.unmount();
    container.remove();
    await nextFrame();
  }
  return { laidOutMs: median(laidOut), laidOutMaxMs: Math.max(...laidOut), frameMs: median(frames) };
}
