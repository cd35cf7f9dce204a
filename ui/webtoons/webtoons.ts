// The webtoon list's rules: what a webtoon may hold, the row the page stores, the texts of days, and the
// week laid out from today. Pure functions; the service calls live in webtoonData.ts.

import { weekdayOf as weekdayNumberOf, type DayKey } from '../foundation/days';

/** Weekday keys in the order the page shows and stores them: Monday to Sunday. */
export const WEEKDAYS = ['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun'] as const;
export type WeekdayKey = (typeof WEEKDAYS)[number];

export const WEEKDAY_LABELS: Readonly<Record<WeekdayKey, string>> = {
  mon: '월',
  tue: '화',
  wed: '수',
  thu: '목',
  fri: '금',
  sat: '토',
  sun: '일',
};

export const PLATFORMS = ['naver', 'kakao', 'kakaopage', 'other'] as const;
export type Platform = (typeof PLATFORMS)[number];

export const PLATFORM_LABELS: Readonly<Record<Platform, string>> = {
  naver: '네이버웹툰',
  kakao: '카카오웹툰',
  kakaopage: '카카오페이지',
  other: '기타',
};

export const STATUSES = ['reading', 'paused', 'done'] as const;
export type WebtoonStatus = (typeof STATUSES)[number];

export const STATUS_LABELS: Readonly<Record<WebtoonStatus, string>> = {
  reading: '보는 중',
  paused: '쉬는 중',
  done: '완결·하차',
};

/** Lengths are counted in UTF-16 code units, as the title field's own limit counts them. */
export const TITLE_MAX = 60;
export const URL_MAX = 500;

export const MESSAGES = {
  title: '제목은 1~60자예요',
  noDay: '연재 요일을 하나 이상 골라 주세요',
  badDay: '요일이 이상해요',
  url: '주소는 https://로 시작해야 해요',
} as const;

/** One row of the list as the page reads it. */
export interface Webtoon {
  id: string;
  title: string;
  days: WeekdayKey[];
  platform: Platform;
  url: string | null;
  status: WebtoonStatus;
}

/** What the form holds: the days as chosen (any order), the address as typed. */
export interface WebtoonForm {
  title: string;
  days: readonly string[];
  platform: Platform;
  url: string;
  status?: WebtoonStatus;
}

/** The row the page stores. A new row carries no status: the service gives it one. */
export interface WebtoonRow {
  title: string;
  days: WeekdayKey[];
  platform: Platform;
  url: string | null;
  status?: WebtoonStatus;
}

export type RowResult = { ok: true; row: WebtoonRow } | { ok: false; message: string };

export interface DayGroup {
  day: WeekdayKey;
  items: Webtoon[];
}

export function isWeekdayKey(value: unknown): value is WeekdayKey {
  return typeof value === 'string' && (WEEKDAYS as readonly string[]).includes(value);
}

/**
 * The first rule the values break, in the order the user meets them (title, days, address), or null.
 * `url` is null when no address is given.
 */
export function validateWebtoon(title: string, days: readonly string[], url: string | null): string | null {
  const length = title.trim().length;
  if (length < 1 || length > TITLE_MAX) return MESSAGES.title;
  if (days.length === 0) return MESSAGES.noDay;
  if (!days.every(isWeekdayKey)) return MESSAGES.badDay;
  if (url !== null && (!url.startsWith('https://') || url.length > URL_MAX)) return MESSAGES.url;
  return null;
}

/** The row to store from the form's values, or the message of the first rule they break. */
export function webtoonRow(form: WebtoonForm): RowResult {
  const address = form.url.trim();
  const url = address === '' ? null : address;
  const message = validateWebtoon(form.title, form.days, url);
  if (message !== null) return { ok: false, message };
  const row: WebtoonRow = {
    title: form.title.trim(),
    days: WEEKDAYS.filter((day) => form.days.includes(day)),
    platform: form.platform,
    url,
  };
  if (form.status !== undefined) row.status = form.status;
  return { ok: true, row };
}

/** "매일" for all seven days, else the set days' labels from Monday on, joined by "·" (월·목). */
export function daysLabel(days: readonly string[]): string {
  const set = WEEKDAYS.filter((day) => days.includes(day));
  if (set.length === WEEKDAYS.length) return '매일';
  return set.map((day) => WEEKDAY_LABELS[day]).join('·');
}

// The foundation counts weekdays from Sunday (0) to Saturday (6).
const BY_NUMBER: readonly WeekdayKey[] = ['sun', 'mon', 'tue', 'wed', 'thu', 'fri', 'sat'];

/** The weekday key of a day key. */
export function weekdayOf(key: DayKey): WeekdayKey {
  return BY_NUMBER[weekdayNumberOf(key)] ?? 'sun';
}

const korean = new Intl.Collator('ko');

/** The webtoons being read that come out on `day`, by title in Korean order. */
export function readingOn(list: readonly Webtoon[], day: WeekdayKey): Webtoon[] {
  return list
    .filter((webtoon) => webtoon.status === 'reading' && webtoon.days.includes(day))
    .sort((a, b) => korean.compare(a.title, b.title));
}

/** Seven groups, from today to Sunday and then from Monday to the day before today. */
export function weekFrom(list: readonly Webtoon[], today: WeekdayKey): DayGroup[] {
  const start = WEEKDAYS.indexOf(today);
  const order = [...WEEKDAYS.slice(start), ...WEEKDAYS.slice(0, start)];
  return order.map((day) => ({ day, items: readingOn(list, day) }));
}

/** The webtoons kept apart from the week (paused or done), in list order. */
export function restingOf(list: readonly Webtoon[]): Webtoon[] {
  return list.filter((webtoon) => webtoon.status !== 'reading');
}

/** The question asked before a webtoon is removed: "ABC"을(를) 목록에서 지울까요? */
export function deleteQuestion(title: string): string {
  return `"${title}"을(를) 목록에서 지울까요?`;
}
