// The small seven-day bar chart of the diet and workout cards: where each bar and the target line go.

import { weekdayOf, type DayKey } from '../foundation/days';

/** One day of the chart: its value (none for a day without records) and its tooltip. */
export interface BarDay {
  date: DayKey;
  value: number | null;
  tooltip: string;
}

export interface BarColumn {
  date: DayKey;
  weekday: string;
  /** The bar's height in percent of the space above the weekday row; null draws no bar. */
  heightPct: number | null;
  tooltip: string;
  /** The last column is today's. */
  today: boolean;
}

export interface BarsLayout {
  scale: number;
  columns: BarColumn[];
  /** The dashed target line's distance from the chart's bottom in px, or null for no line. */
  targetBottomPx: number | null;
}

export const BARS_HEIGHT_PX = 140;
export const WEEKDAY_ROW_PX = 20;
export const MIN_BAR_PCT = 2;
const WEEKDAYS = ['일', '월', '화', '수', '목', '금', '토'];

export function barsLayout(days: readonly BarDay[], largest: number, target: number | null = null): BarsLayout {
  const scale = Math.max(largest, target ?? 0, 1);
  const columns = days.map((day, index) => ({
    date: day.date,
    weekday: WEEKDAYS[weekdayOf(day.date)] ?? '',
    // A logged 0 still shows a sliver, so a day with a record never looks like a day without one.
    heightPct: day.value === null ? null : Math.max((day.value / scale) * 100, MIN_BAR_PCT),
    tooltip: day.tooltip,
    today: index === days.length - 1,
  }));
  // The line is drawn in the bars' own space, which starts above the weekday row.
  const targetBottomPx =
    target !== null && target > 0 ? WEEKDAY_ROW_PX + ((BARS_HEIGHT_PX - WEEKDAY_ROW_PX) * target) / scale : null;
  return { scale, columns, targetBottomPx };
}
