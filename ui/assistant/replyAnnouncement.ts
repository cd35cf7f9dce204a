import { useState } from 'react';
import type { Turn } from './turns';

/**
 * What a screen reader hears of the reply that just ended: its whole text once, when the stream is
 * over (done or failed), never piece by piece while it streams, and nothing for the replies read back
 * from the history when a conversation opens.
 */
export function useReplyAnnouncement(turns: readonly Turn[], sending: boolean): string {
  const [wasSending, setWasSending] = useState(sending);
  const [text, setText] = useState('');
  if (sending !== wasSending) {
    setWasSending(sending);
    // A new message clears the region, so the same words said twice are still announced twice.
    setText(sending ? '' : announcementOf(turns));
  }
  return text;
}

export function announcementOf(turns: readonly Turn[]): string {
  const last = turns.at(-1);
  if (!last || last.role !== 'assistant') return '';
  const cards = last.actions?.length ?? 0;
  return cards > 0 ? `${last.text} (확인할 카드 ${cards}개)` : last.text;
}
