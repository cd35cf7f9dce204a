import { describe, expect, it } from 'vitest';
import { dayKeyOf, deviceZone } from '../foundation/days';
import { dayKeysIn } from './zoneDays';

// Every 7 minutes 13 seconds over four days around each date, so each zone's midnights and clock
// changes fall among the instants, in the service's text form with and without a fraction.
function instantsAround(date: string): string[] {
  const start = Date.parse(`${date}T00:00:00Z`) - 2 * 86_400_000;
  return Array.from({ length: 800 }, (_, i) => {
    const text = new Date(start + i * 433_000 + (i % 3) * 250).toISOString();
    return i % 2 ? text : text.replace('.000Z', 'Z');
  });
}

describe('day keys of many instants', () => {
  it.each([
    ['Asia/Seoul', '2025-03-10'],
    ['America/Bogota', '2025-03-10'],
    // Clocks move on these dates: spring forward, fall back, and a zone that moves at midnight.
    ['America/New_York', '2025-03-09'],
    ['America/New_York', '2025-11-02'],
    ['America/Santiago', '2025-04-06'],
    ['America/Asuncion', '2024-10-06'],
    // Offsets with minutes, and the far ends of the clock.
    ['Asia/Kathmandu', '2025-03-10'],
    ['Asia/Kolkata', '2025-03-10'],
    ['Pacific/Chatham', '2025-04-06'],
    ['Pacific/Kiritimati', '2025-03-10'],
    ['Pacific/Pago_Pago', '2025-03-10'],
    ['UTC', '2025-03-10'],
  ])('agree with formatting each instant in %s around %s', (zone, date) => {
    const dayOf = dayKeysIn(zone);
    for (const instant of instantsAround(date)) expect(dayOf(instant), instant).toBe(dayKeyOf(instant, zone));
  });

  it('read other forms of an instant the long way, and give none for what is no instant', () => {
    const dayOf = dayKeysIn(deviceZone());
    expect(dayOf('2025-03-09T23:30:00+00:00')).toBe(dayKeyOf('2025-03-09T23:30:00Z', deviceZone()));
    expect(dayOf('2025-03-09T25:30:00Z')).toBeNull();
    expect(dayOf('어제')).toBeNull();
  });
});
