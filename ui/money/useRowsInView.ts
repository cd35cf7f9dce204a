import { useEffect, useRef, useState } from 'react';

/** How many rows a list draws at first, and how many it adds each time its end comes near the view. */
export interface RowSteps {
  first: number;
  more: number;
}

// A long list draws its first rows at once and the rest as its end comes near the view: a holding
// with hundreds of trades, or a busy month in the review, then costs the page no more than a short one
// when it first shows.
const LIST_ROWS: RowSteps = { first: 40, more: 200 };

/**
 * How many of `total` rows to draw, and the marker to place after the last drawn row; the count grows
 * by `steps.more` whenever the marker comes within a screen or so of the view.
 */
export function useRowsInView<Marker extends HTMLElement = HTMLLIElement>(total: number, steps: RowSteps = LIST_ROWS) {
  const [limit, setLimit] = useState(steps.first);
  const marker = useRef<Marker>(null);
  const everything = typeof IntersectionObserver === 'undefined';
  const shown = everything ? total : Math.min(total, limit);

  useEffect(() => {
    const element = marker.current;
    if (everything || !element || shown >= total) return;
    const observer = new IntersectionObserver(
      (seen) => {
        if (seen.some((entry) => entry.isIntersecting)) setLimit((current) => current + steps.more);
      },
      { rootMargin: '1200px 0px' },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [everything, shown, total, steps.more]);

  return { shown, marker, more: shown < total };
}
