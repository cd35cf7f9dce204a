// The diet card's week: one entry per day of the seven-day window, and what the card says about it.
// Pure functions only; the reads live in dailyData.ts.

import { addDays, type DayKey } from '../foundation/days';
import type { BarDay } from './bars';
import { wholeText } from './numbers';

export const WEEK_DAYS = 7;

/** A `diet_daily_totals` row once its numbers are read (null when a column is not a number). */
export interface DietTotalsRow {
  day: DayKey;
  kcal: number | null;
  protein_g: number | null;
}

export interface DietDay {
  date: DayKey;
  logged: boolean;
  kcal: number;
  protein_g: number;
}

/** The window's day keys, oldest first, ending today. */
export function windowDays(today: DayKey, days: number = WEEK_DAYS): DayKey[] {
  return Array.from({ length: days }, (_, index) => addDays(today, index - days + 1));
}

/**
 * The window's days from the totals read. A day with a row is logged, even at 0 kcal; when several
 * rows name the same day the last one read stands (totals are already sums, never added up again).
 */
export function dietDaysOf(rows: readonly DietTotalsRow[], today: DayKey, days: number = WEEK_DAYS): DietDay[] {
  const byDay = new Map<DayKey, DietTotalsRow>();
  for (const row of rows) byDay.set(row.day, row);
  return windowDays(today, days).map((date) => {
    const row = byDay.get(date);
    if (!row) return { date, logged: false, kcal: 0, protein_g: 0 };
    return { date, logged: true, kcal: Math.round(row.kcal ?? 0), protein_g: Math.round(row.protein_g ?? 0) };
  });
}

export interface DietCardModel {
  meta: string;
  /** Null when nothing is logged: the card shows its empty note instead of the chart. */
  chart: { days: BarDay[]; largest: number; target: number | null; sum: string } | null;
}

export const DIET_EMPTY = '이번 주 기록이 아직 없어. 사진 한 장이면 여기 그래프가 생겨';

/** Everything the diet card shows, from the week and the calorie target (or none). */
export function dietCardOf(days: readonly DietDay[], target: number | null): DietCardModel {
  const logged = days.filter((day) => day.logged);
  const meta = `기록 ${logged.length}일`;
  if (logged.length === 0) return { meta, chart: null };
  const bars: BarDay[] = days.map((day) =>
    day.logged
      ? {
          date: day.date,
          value: day.kcal,
          tooltip: `${day.date} ${wholeText(day.kcal)}kcal · 단백질 ${wholeText(day.protein_g)}g`,
        }
      : { date: day.date, value: null, tooltip: `${day.date} 기록 없음` },
  );
  // Averages are over the logged days only: an empty day is a missing record, not a fast.
  const average = (pick: (day: DietDay) => number) => logged.reduce((sum, day) => sum + pick(day), 0) / logged.length;
  const targetPart = target === null ? '' : ` (목표 ${wholeText(target)})`;
  const sum = `평균 ${wholeText(average((day) => day.kcal))}kcal${targetPart} · 단백질 ${wholeText(average((day) => day.protein_g))}g`;
  return { meta, chart: { days: bars, largest: Math.max(...logged.map((day) => day.kcal)), target, sum } };
}
