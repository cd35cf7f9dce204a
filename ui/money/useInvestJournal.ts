import { useCallback, useEffect, useRef, useState } from 'react';
import { EMPTY_QUOTES, valuePortfolio, type Instrument, type PortfolioValuation, type QuoteSet, type Trade } from './portfolio';
import { failureText, type TradeJournal } from './investData';

/** The page's reads; the page passes the real calls, tests and the benchmark their stand-ins. */
export interface JournalCalls {
  loadTrades(): Promise<TradeJournal>;
  fetchQuotes(): Promise<QuoteSet>;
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
  /** The service's prices are made up, not read from a market. */
  sample: boolean;
}

export function journalOf({ trades, instruments }: TradeJournal, quotes: QuoteSet): LoadedJournal {
  const prices = new Map<string, number>();
  for (const [id, quote] of Object.entries(quotes.quotes)) prices.set(id, quote.price);
  return {
    trades,
    instruments,
    valuation: valuePortfolio(trades, instruments, quotes.quotes, quotes.fx?.rate ?? null),
    prices,
    noKey: quotes.missing.some((item) => item.reason === 'no_key'),
    sample: quotes.sample,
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
        // Without trades there is nothing to price.
        const quotes = read.trades.length > 0 ? await calls.fetchQuotes().catch(() => EMPTY_QUOTES) : EMPTY_QUOTES;
        loaded = journalOf(read, quotes);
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

  // Answers that arrive after the page is gone have nowhere to go.
  useEffect(
    () => () => {
      latest.current = -1;
    },
    [],
  );

  return { journal, error, selected, select: setSelected, reload };
}
