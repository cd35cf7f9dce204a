// Date labels of the conversation list and the memories dialog, in the platform's Korean formatting.

const TIME = new Intl.DateTimeFormat('ko-KR', { hour: 'numeric', minute: '2-digit' });
const MONTH_DAY = new Intl.DateTimeFormat('ko-KR', { month: 'numeric', day: 'numeric' });

function sameLocalDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** "오후 3:05" for a time today, "3. 1." for any other day; empty for an unreadable time. */
export function conversationDate(updatedAt: string, now: Date = new Date()): string {
  const date = new Date(updatedAt);
  if (Number.isNaN(date.getTime())) return '';
  return sameLocalDay(date, now) ? TIME.format(date) : MONTH_DAY.format(date);
}

export function monthDay(at: string): string {
  const date = new Date(at);
  return Number.isNaN(date.getTime()) ? '' : MONTH_DAY.format(date);
}
