// The day key of many instants in one time zone, fast. Formatting a date in a zone costs some
// microseconds each, far more than everything else the cost page does with a row; but the instants
// the service writes are UTC texts, and within one UTC day the local date changes at most once, at a
// local midnight. So each UTC day is looked at once (a few formats), and every instant of it is then
// placed by comparing its time text with that midnight's.

import { addDays, dayKeyOf, type DayKey } from '../foundation/days';

// "YYYY-MM-DDTHH:MM:SS" in UTC, with any fraction of a second: the form the service answers.
const SERVICE_INSTANT = /^(\d{4}-\d{2}-\d{2})T((?:[01]\d|2[0-3]):[0-5]\d:[0-5]\d)(?:\.\d+)?Z$/;
const DAY_MS = 86_400_000;

interface UtcDay {
  before: DayKey;
  after: DayKey;
  /** The UTC time ("HH:MM:SS") of the local midnight inside this UTC day, or null when there is none. */
  switchAt: string | null;
}

/** A function giving the day key of an instant in `zone` (null for text that is no instant). */
export function dayKeysIn(zone: string): (instant: string) => DayKey | null {
  const wall = new Intl.DateTimeFormat('en-CA', {
    timeZone: zone,
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
    hourCycle: 'h23',
  });
  const utcDays = new Map<string, UtcDay | null>();

  function look(utcDay: string): UtcDay | null {
    const start = Date.parse(`${utcDay}T00:00:00.000Z`);
    if (Number.isNaN(start)) return null;
    const parts = wall.formatToParts(start);
    const part = (type: Intl.DateTimeFormatPartTypes) => parts.find((p) => p.type === type)?.value ?? '';
    const before = `${part('year')}-${part('month')}-${part('day')}`;
    const sinceMidnight = (Number(part('hour')) * 3600 + Number(part('minute')) * 60 + Number(part('second'))) * 1000;
    const end = dayKeyOf(start + DAY_MS - 1, zone);
    const midnight = start + DAY_MS - sinceMidnight;
    if (midnight >= start + DAY_MS) return end === before ? { before, after: before, switchAt: null } : null;
    // The local date must change exactly once, at that midnight. Where daylight saving moves the clock
    // on this UTC day, this is not so, and its instants are formatted one by one.
    const after = addDays(before, 1);
    if (end !== after || dayKeyOf(midnight, zone) !== after || dayKeyOf(midnight - 1, zone) !== before) return null;
    return { before, after, switchAt: new Date(midnight).toISOString().slice(11, 19) };
  }

  return (instant) => {
    try {
      const match = SERVICE_INSTANT.exec(instant);
      if (match === null) return dayKeyOf(instant, zone);
      const utcDay = match[1]!;
      let day = utcDays.get(utcDay);
      if (day === undefined) {
        day = look(utcDay);
        utcDays.set(utcDay, day);
      }
      if (day === null) return dayKeyOf(instant, zone);
      // The midnight falls on a whole second, so comparing the seconds' text is exact.
      return day.switchAt === null || match[2]! < day.switchAt ? day.before : day.after;
    } catch {
      return null;
    }
  };
}
