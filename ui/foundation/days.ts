// Day keys ("YYYY-MM-DD") are how every page names a calendar date. The day key of an instant depends
// on the time zone; arithmetic on day keys is done in UTC so daylight saving never skips or doubles a day.

export type DayKey = string;

export const DEFAULT_ZONE = 'Asia/Seoul';

const DAY_KEY = /^(\d{4})-(\d{2})-(\d{2})$/;
const DAY_MS = 86_400_000;

function instantOf(instant: Date | string | number): Date {
  const date = instant instanceof Date ? instant : new Date(instant);
  if (Number.isNaN(date.getTime())) throw new Error(`시각을 읽지 못했어요: ${String(instant)}`);
  return date;
}

const formatters = new Map<string, Intl.DateTimeFormat>();

function formatterFor(zone: string): Intl.DateTimeFormat {
  let formatter = formatters.get(zone);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat('en-CA', {
      timeZone: zone,
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
    });
    formatters.set(zone, formatter);
  }
  return formatter;
}

/** The calendar date of an instant in an IANA time zone (Asia/Seoul unless one is given). */
export function dayKeyOf(instant: Date | string | number, zone: string = DEFAULT_ZONE): DayKey {
  const parts = formatterFor(zone).formatToParts(instantOf(instant));
  const part = (type: Intl.DateTimeFormatPartTypes) => parts.find((p) => p.type === type)?.value ?? '';
  return `${part('year').padStart(4, '0')}-${part('month')}-${part('day')}`;
}

/** The device's own time zone. */
export function deviceZone(): string {
  return Intl.DateTimeFormat().resolvedOptions().timeZone;
}

/** Today's day key in the device's own time zone. */
export function todayKey(now: Date = new Date()): DayKey {
  return dayKeyOf(now, deviceZone());
}

function utcMidnight(key: DayKey): number {
  const match = DAY_KEY.exec(key);
  if (match) {
    const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
    const time = Date.UTC(year, month - 1, day);
    const date = new Date(time);
    // Date.UTC quietly rolls 2024-02-30 over into March; such a key is a mistake, not a date.
    if (date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day) {
      return time;
    }
  }
  throw new Error(`날짜를 읽지 못했어요: ${key}`);
}

function keyOfUtc(time: number): DayKey {
  const date = new Date(time);
  const pad = (n: number, width = 2) => String(n).padStart(width, '0');
  return `${pad(date.getUTCFullYear(), 4)}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}`;
}

/** The day key n days later (earlier when n is negative). */
export function addDays(key: DayKey, n: number): DayKey {
  return keyOfUtc(utcMidnight(key) + n * DAY_MS);
}

/** The weekday of a day key: 0 for Sunday through 6 for Saturday. */
export function weekdayOf(key: DayKey): number {
  return new Date(utcMidnight(key)).getUTCDay();
}
