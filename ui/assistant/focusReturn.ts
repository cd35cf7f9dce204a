import { useEffect, useRef } from 'react';

/**
 * A card's or note's buttons are disabled while its call runs, and may be gone when it returns (a
 * decided card shows only its note), which drops the keyboard focus onto the page. This hands the focus
 * back to the card when the call ends: to its first enabled button, or else to the card itself (which
 * needs `tabIndex={-1}`), so Tab carries on from where the user was.
 *
 * Call `hold()` just before the call starts; `root` goes on the card's element.
 */
export function useFocusReturn<T extends HTMLElement>(busy: boolean) {
  const root = useRef<T>(null);
  const held = useRef(false);

  useEffect(() => {
    const element = root.current;
    if (busy || !held.current || !element) return;
    held.current = false;
    if (element.contains(document.activeElement)) return;
    (element.querySelector<HTMLElement>('button:not(:disabled)') ?? element).focus();
  }, [busy]);

  function hold() {
    held.current = root.current?.contains(document.activeElement) ?? false;
  }

  return { root, hold };
}
