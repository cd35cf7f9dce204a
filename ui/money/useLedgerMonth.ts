import { useCallback, useEffect, useRef, useState } from 'react';
import { todayKey } from '../foundation/days';
import { useServiceReturn } from '../foundation/serviceStatus';
import type { LedgerMonth } from './ledger';
import { failureText } from './ledgerData';

export type LoadLedgerMonth = (today: string, offset: number) => Promise<LedgerMonth>;

/**
 * The ledger month at `offset`, loaded on first use, at every offset change and on `reload()`. Loads
 * are never cancelled, so answers can arrive out of order: only the answer to the latest load reaches
 * the screen, and until it does the month already on screen stays. A failed latest load reports its
 * message through `onError`, which must keep its identity (a state setter does).
 */
export function useLedgerMonth(load: LoadLedgerMonth, offset: number, onError: (message: string) => void) {
  const [month, setMonth] = useState<LedgerMonth | null>(null);
  const latest = useRef(0);

  const reload = useCallback(() => {
    const ticket = ++latest.current;
    // Today is taken at each load, in the device's zone, so a page left open over midnight moves on.
    load(todayKey(), offset).then(
      (loaded) => {
        if (ticket === latest.current) setMonth(loaded);
      },
      (error: unknown) => {
        if (ticket === latest.current) onError(failureText(error, '불러오지 못했어요'));
      },
    );
  }, [load, offset, onError]);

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

  return { month, reload };
}
