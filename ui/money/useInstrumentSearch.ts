import { useEffect, useRef, useState } from 'react';
import type { Instrument } from './portfolio';

/** How long the search waits after the last keystroke before it asks the service. */
export const SEARCH_WAIT_MS = 300;

export interface InstrumentSearch {
  results: Instrument[];
  /** The text the results answer, so "nothing found" is said only about what is in the field. */
  answered: string | null;
}

/**
 * The results for the text, asked for 300 ms after it last changed. Searches are never cancelled once
 * sent; only the newest search's answer reaches the list. A failed search empties it. A blank text
 * shows no results and asks nothing.
 */
export function useInstrumentSearch(text: string, search: (text: string) => Promise<Instrument[]>): InstrumentSearch {
  const [found, setFound] = useState<InstrumentSearch>({ results: [], answered: null });
  const latest = useRef(0);
  const blank = text.trim() === '';

  useEffect(() => {
    const ticket = ++latest.current;
    if (blank) return;
    const timer = setTimeout(() => {
      search(text).then(
        (results) => {
          if (ticket === latest.current) setFound({ results, answered: text });
        },
        () => {
          if (ticket === latest.current) setFound({ results: [], answered: text });
        },
      );
    }, SEARCH_WAIT_MS);
    return () => clearTimeout(timer);
  }, [text, blank, search]);

  useEffect(
    () => () => {
      latest.current = -1;
    },
    [],
  );

  return blank ? { results: [], answered: null } : found;
}
