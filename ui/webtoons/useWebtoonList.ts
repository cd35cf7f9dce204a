import { useCallback, useEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { serviceMessage } from '../foundation/serviceErrors';
import { useServiceReturn } from '../foundation/serviceStatus';
import type { Webtoon } from './webtoons';

/**
 * The list, loaded on first use and on `reload()`. Loads are never cancelled, so answers can arrive
 * out of order: only the answer to the latest load reaches the screen, and until a load succeeds the
 * list already on screen stays. A failed latest load reports its message through `onError`, which must
 * keep its identity (a state setter does).
 *
 * `reload()` settles once the answer is on screen, so whoever awaited a change can put the keyboard
 * focus on the rows as they now are.
 */
export function useWebtoonList(load: () => Promise<Webtoon[]>, onError: (message: string) => void) {
  const [list, setList] = useState<Webtoon[] | null>(null);
  const latest = useRef(0);

  const reload = useCallback(async (): Promise<void> => {
    const ticket = ++latest.current;
    try {
      const loaded = await load();
      if (ticket === latest.current) flushSync(() => setList(loaded));
    } catch (error) {
      if (ticket === latest.current) onError(serviceMessage(error) ?? '불러오지 못했어요');
    }
  }, [load, onError]);

  useEffect(() => {
    void reload();
  }, [reload]);
  useServiceReturn(reload);

  // Answers that arrive after the page is gone have nowhere to go.
  useEffect(
    () => () => {
      latest.current = -1;
    },
    [],
  );

  return { list, reload };
}
