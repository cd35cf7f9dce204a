import { useEffect, useRef } from 'react';

/**
 * The dialog hands the focus back to the row's "지우기", which goes away with the row once the list is
 * read again. The focus then moves to the "지우기" of the row that took its place (or the list itself),
 * so the keyboard carries on down the list instead of falling to the top of the page.
 *
 * `rows` are the rows as drawn, in order; `deleteButtons` selects their "지우기" buttons inside the list.
 * Call `deleting(id)` just before the row's delete is sent, and put `list` on the focusable list.
 */
export function useFocusAfterDelete<List extends HTMLElement>(rows: readonly { id: string }[], deleteButtons: string) {
  const list = useRef<List>(null);
  const pending = useRef<{ id: string; index: number } | null>(null);

  useEffect(() => {
    const wanted = pending.current;
    const element = list.current;
    if (!wanted || !element) return;
    pending.current = null;
    // A delete that failed leaves the row, and the focus on it.
    if (rows.some((row) => row.id === wanted.id)) return;
    const buttons = element.querySelectorAll<HTMLButtonElement>(deleteButtons);
    (buttons[Math.min(wanted.index, buttons.length - 1)] ?? element).focus();
  }, [rows, deleteButtons]);

  function deleting(id: string) {
    pending.current = { id, index: rows.findIndex((row) => row.id === id) };
  }

  return { list, deleting };
}
