// The day key of many instants in one time zone, fast. Formatting a date in a zone costs some
// microseconds each, far more than everything else the cost page does with a row; but the instants
// the service writes are UTC texts, and within one UTC day the local date changes at most once, at a
// local midnight. So each UTC day is looked at once (its zone offset at both ends), and every instant
// of it is then placed by comparing its time text with that midnight's.

import { addDays, dayKeyOf, type DayKey } from '../foundation/days';

// "YYYY-MM-DDTHH:MM:SS" in UTC, with any fraction of a second: the form the service answers.
const SERVICE_INSTANT = /^\d{4}-\d{2}-\d{2}T(?:[01]\d|2[0-3]):[0-5]\d:[0-5]\d(?:\.\d+)?Z$/;
const DAY_MS = 86_400_000;

interface UtcDay {
  before: DayKey;
  after: DayKey;
  /** The UTC time ("HH:MM:SS") of the local midnight inside this UTC day, or null when there is none. */
  switchAt: string | null;
}

interface Wall {
  day: DayKey;
  /** Local wall time minus UTC, in milliseconds. */
  offset: number;
}

// Making a formatter is dearer than using one; each zone's is made once.
const wallFormatters = new Map<string, Intl.DateTimeFormat>();

function wallFormatter(zone: string): Intl.DateTimeFormat {
  let formatter = wallFormatters.get(zone);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat('en-CA', {
      timeZone: zone,
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
      hour: '2-digit',
      minute: '2-digit',
      second: '2-digit',
      hourCycle: 'h23',
    });
    wallFormatters.set(zone, formatter);
  }
  return formatter;
}

/** A function giving the day key of an instant in `zone` (null for text that is no instant). */
export function dayKeysIn(zone: string): (instant: string) => DayKey | null {
  const formatter = wallFormatter(zone);
  const walls = new Map<number, Wall>();
  const utcDays = new Map<string, UtcDay | null>();

  function wallAt(at: number): Wall {
    let wall = walls.get(at);
    if (!wall) {
      const parts = formatter.formatToParts(at);
      const part = (type: Intl.DateTimeFormatPartTypes) => parts.find((p) => p.type === type)?.value ?? '';
      const [year, month, day] = [part('year'), part('month'), part('day')];
      const local = Date.UTC(Number(year), Number(month) - 1, Number(day), Number(part('hour')), Number(part('minute')), Number(part('second')));
      wall = { day: `${year.padStart(4, '0')}-${month}-${day}`, offset: local - at };
      walls.set(at, wall);
    }
    return wall;
  }

  function look(utcDay: string): UtcDay | null {
    const start = Date.parse(`${utcDay}T00:00:00.000Z`);
    if (Number.isNaN(start)) return null;
    const first = wallAt(start);
    // Where daylight saving moves the clock during this UTC day, the offset differs at its two ends;
    // its instants are then formatted one by one.
    if (wallAt(start + DAY_MS).offset !== first.offset) return null;
    const localStart = start + first.offset;
    const midnight = Math.floor(localStart / DAY_MS) * DAY_MS + DAY_MS - first.offset;
    if (midnight >= start + DAY_MS) return { before: first.day, after: first.day, switchAt: null };
    return { before: first.day, after: addDays(first.day, 1), switchAt: new Date(midnight).toISOString().slice(11, 19) };
  }

  return (instant) => {
    try {
      if (!SERVICE_INSTANT.test(instant)) return dayKeyOf(instant, zone);
      const utcDay = instant.slice(0, 10);
      let day = utcDays.get(utcDay);
      if (day === undefined) {
        day = look(utcDay);
        utcDays.set(utcDay, day);
      }
      if (day === null) return dayKeyOf(instant, zone);
      // The midnight falls on a whole second, so comparing the seconds' text is exact.
      return day.switchAt === null || instant.slice(11, 19) < day.switchAt ? day.before : day.after;
    } catch {
      return null;
    }
  };
}
