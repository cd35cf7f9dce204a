import { useEffect, useRef, useState } from 'react';

// A long list draws its first rows at once and the rest as its end comes near the view: a holding
// with hundreds of trades, or a busy month in the review, then costs the page no more than a short one
// when it first shows.
const FIRST_ROWS = 40;
const MORE_ROWS = 200;

/**
 * How many of `total` rows to draw, and the marker to place after the last drawn row; the count grows
 * whenever the marker comes within a screen or so of the view.
 */
export function useRowsInView(total: number) {
  const [limit, setLimit] = useState(FIRST_ROWS);
  const marker = useRef<HTMLLIElement>(null);
  const everything = typeof IntersectionObserver === 'undefined';
  const shown = everything ? total : Math.min(total, limit);

  useEffect(() => {
    const element = marker.current;
    if (everything || !element || shown >= total) return;
    const observer = new IntersectionObserver(
      (seen) => {
        if (seen.some((entry) => entry.isIntersecting)) setLimit((current) => current + MORE_ROWS);
      },
      { rootMargin: '1200px 0px' },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [everything, shown, total]);

  return { shown, marker, more: shown < total };
}
