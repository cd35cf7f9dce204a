import { describe, expect, it } from 'vitest';
import { conversationDate, monthDay } from './dates';

describe('conversation dates', () => {
  // Local times: the labels follow the device's calendar day, whatever its zone. The morning and
  // afternoon words are the platform's: Chromium says 오전/오후, a Node.js without full Korean data AM/PM.
  const now = new Date(2025, 2, 14, 20, 0);
  it.each([
    { name: 'today shows the time with the morning or afternoon word', at: new Date(2025, 2, 14, 15, 5), label: /^(오후|PM) 3:05$/ },
    { name: 'just after midnight today is still today', at: new Date(2025, 2, 14, 0, 1), label: /^(오전|AM) 12:01$/ },
    { name: 'yesterday shows the month and day', at: new Date(2025, 2, 13, 23, 59), label: /^3\. 13\.$/ },
    { name: 'another year shows the month and day too', at: new Date(2024, 11, 31, 9, 0), label: /^12\. 31\.$/ },
  ])('$name', ({ at, label }) => {
    expect(conversationDate(at.toISOString(), now)).toMatch(label);
  });

  it('an unreadable time gives no label', () => {
    expect(conversationDate('not a time', now)).toBe('');
    expect(monthDay('')).toBe('');
  });
});
