import { useEffect, useState } from 'react';
import { failureText } from './gameData';

export interface TaggedLoad<T> {
  data: T | null;
  error: string | null;
}

/**
 * Loads what a tab shows for one key (a champion's id), starting over whenever the key changes. Each
 * answer is tagged with the key it was asked for: one that arrives after the key changed, or after
 * the tab closed, is dropped, so a slow answer for the last champion never shows under the next one.
 * With no key nothing is asked.
 */
export function useTaggedLoad<K extends string | number, T>(key: K | null, load: (key: K) => Promise<T>): TaggedLoad<T> {
  const [result, setResult] = useState<{ key: K; data: T | null; error: string | null } | null>(null);

  useEffect(() => {
    setResult(null);
    if (key === null) return;
    let current = true;
    load(key).then(
      (data) => {
        if (current) setResult({ key, data, error: null });
      },
      (failure: unknown) => {
        if (current) setResult({ key, data: null, error: failureText(failure) });
      },
    );
    return () => {
      current = false;
    };
  }, [key, load]);

  return result !== null && result.key === key ? { data: result.data, error: result.error } : { data: null, error: null };
}
