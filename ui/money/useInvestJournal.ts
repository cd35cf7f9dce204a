import { useCallback, useEffect, useRef, useState } from 'react';
import { useServiceReturn } from '../foundation/serviceStatus';
import {
  EMPTY_QUOTES,
  valuePortfolio,
  type Instrument,
  type PortfolioValuation,
  type QuoteSet,
  type SampleKind,
  type SampleParts,
  type Trade,
} from './portfolio';
import { failureText, type TradeJournal } from './investData';

/** The page's reads; the page passes the real calls, tests and the benchmark their stand-ins. */
export interface JournalCalls {
  loadTrades(): Promise<TradeJournal>;
  fetchQuotes(): Promise<QuoteSet>;
  countRecentNews(instrumentIds: string[]): Promise<Map<string, number>>;
}

/** Everything the page shows, from one load. */
export interface LoadedJournal {
  trades: Trade[];
  instruments: Map<string, Instrument>;
  valuation: PortfolioValuation;
  /** The current price of every quoted instrument, for the review. */
  prices: Map<string, number>;
  /** The service lacks the key for US share prices. */
  noKey: boolean;
  /** The service's prices or rate are made up, not read from a market. */
  sample: boolean;
  /** Instruments whose stored candles or news are made up. */
  samples: Record<string, SampleParts>;
  /** The kinds of figures on the page that are made up. */
  sampleKinds: readonly SampleKind[];
  /** Items of the last 24 hours per instrument; instruments without news are absent. */
  newsCounts: ReadonlyMap<string, number>;
}

const NO_NEWS: ReadonlyMap<string, number> = new Map();

export function journalOf(
  { trades, instruments }: TradeJournal,
  quotes: QuoteSet,
  newsCounts: ReadonlyMap<string, number> = NO_NEWS,
): LoadedJournal {
  const prices = new Map<string, number>();
  for (const [id, quote] of Object.entries(quotes.quotes)) prices.set(id, quote.price);
  return {
    trades,
    instruments,
    valuation: valuePortfolio(trades, instruments, quotes.quotes, quotes.fx?.rate ?? null),
    prices,
    noKey: quotes.missing.some((item) => item.reason === 'no_key'),
    sample: quotes.sample,
    samples: quotes.samples,
    sampleKinds: quotes.sampleKinds,
    newsCounts,
  };
}

/**
 * The journal, loaded on first use and on `reload()`, and the selected holding. Loads are never
 * cancelled, so answers can arrive out of order: only the answer to the latest load reaches the
 * screen, and until it does what is on screen stays. The first load that has holdings selects the
 * first one; later loads keep the selection.
 */
export function useInvestJournal(calls: JournalCalls) {
  const [journal, setJournal] = useState<LoadedJournal | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const latest = useRef(0);

  const reload = useCallback(() => {
    const ticket = ++latest.current;
    setError(null);
    void (async () => {
      let loaded: LoadedJournal;
      try {
        const read = await calls.loadTrades();
        // Without trades there is nothing to price. With them, the prices and the news counts are asked
        // for side by side; either failing leaves its part out (no prices, no tags).
        if (read.trades.length === 0) {
          loaded = journalOf(read, EMPTY_QUOTES);
        } else {
          const [quotes, counts] = await Promise.all([
            calls.fetchQuotes().catch(() => EMPTY_QUOTES),
            calls.countRecentNews([...read.instruments.keys()]).catch(() => NO_NEWS),
          ]);
          loaded = journalOf(read, quotes, counts);
        }
      } catch (failure) {
        if (ticket === latest.current) setError(failureText(failure, '불러오지 못했어요'));
        return;
      }
      if (ticket !== latest.current) return;
      setJournal(loaded);
      const first = loaded.valuation.rows[0]?.instrument.id ?? null;
      setSelected((current) => current ?? first);
    })();
  }, [calls]);

  useEffect(() => {
    reload();
  }, [reload]);
  useServiceReturn(reload);

  // Answers that arrive after the page is gone have nowhere to go.
  useEffect(
    () => () => {
      latest.current = -1;
    },
    [],
  );

  return { journal, error, selected, select: setSelected, reload };
}
