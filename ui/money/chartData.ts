// Everything the chart card draws for one bar list and interval, computed once and shared by the
// chart widget, its legend and the indicator tiles.

import {
  INTERVALS,
  aggregateCandles,
  maLabel,
  movingAverage,
  rsiSeries,
  snapshotAt,
  type Candle,
  type IndicatorSnapshot,
  type Interval,
} from './indicators';

export interface AverageSeries {
  period: number;
  label: string;
  values: Array<number | null>;
}

export interface ChartData {
  interval: Interval;
  bars: Candle[];
  averages: AverageSeries[];
  rsi: Array<number | null>;
  /** The place of each bar by its date, for the bar under the crosshair. */
  placeOf: Map<string, number>;
  snapshot: IndicatorSnapshot | null;
}

export function chartDataOf(candles: readonly Candle[], interval: Interval): ChartData {
  const bars = aggregateCandles(candles, interval);
  const closes = bars.map((bar) => bar.close);
  const averages = INTERVALS[interval].periods.map((period) => ({
    period,
    label: maLabel(period, interval),
    values: movingAverage(closes, period),
  }));
  const rsi = rsiSeries(closes);
  const placeOf = new Map<string, number>();
  bars.forEach((bar, place) => placeOf.set(bar.date, place));
  const last = bars.length - 1;
  const snapshot = snapshotAt(
    bars,
    interval,
    rsi[last] ?? null,
    averages.map((average) => ({ period: average.period, value: average.values[last] ?? null })),
  );
  return { interval, bars, averages, rsi, placeOf, snapshot };
}

/**
 * A chart time as a day key. Times go in as day keys; the widget may hand them back as such, as a
 * business day or as a UTC timestamp in seconds.
 */
export function dayKeyOfTime(time: unknown): string | null {
  if (typeof time === 'string') return time;
  if (typeof time === 'number' && Number.isFinite(time)) return new Date(time * 1000).toISOString().slice(0, 10);
  if (typeof time === 'object' && time !== null && 'year' in time && 'month' in time && 'day' in time) {
    const { year, month, day } = time as { year: unknown; month: unknown; day: unknown };
    if (typeof year === 'number' && typeof month === 'number' && typeof day === 'number') {
      return `${String(year).padStart(4, '0')}-${String(month).padStart(2, '0')}-${String(day).padStart(2, '0')}`;
    }
  }
  return null;
}

/** The crosshair's date under the chart as Korean dates are written, "2026. 10. 20."; empty for no day. */
export function crosshairDate(time: unknown): string {
  const key = dayKeyOfTime(time);
  if (key === null) return '';
  return `${Number(key.slice(0, 4))}. ${Number(key.slice(5, 7))}. ${Number(key.slice(8, 10))}.`;
}

/** "3월 15일" from a day key. */
export function legendDate(dayKey: string): string {
  return `${Number(dayKey.slice(5, 7))}월 ${Number(dayKey.slice(8, 10))}일`;
}
