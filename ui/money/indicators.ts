// Price history and what is read from it: daily candles rolled up into weeks or months, simple moving
// averages, the RSI with Wilder's smoothing, the trend told by the order of close and averages, and
// the summary of the last bar.

import { addDays, weekdayOf } from '../foundation/days';

export interface Candle {
  /** Day key; for weekly and monthly bars the first day of the period. */
  date: string;
  open: number;
  high: number;
  low: number;
  close: number;
  volume: number;
}

export type Interval = 'day' | 'week' | 'month';

export interface IntervalSettings {
  label: string;
  /** Bars in view when the chart is first drawn. */
  visible: number;
  periods: readonly [number, number, number];
  unit: string;
}

export const INTERVALS: Record<Interval, IntervalSettings> = {
  day: { label: '일봉', visible: 120, periods: [20, 60, 120], unit: '일' },
  week: { label: '주봉', visible: 104, periods: [10, 20, 40], unit: '주' },
  month: { label: '월봉', visible: 48, periods: [6, 12, 24], unit: '개월' },
};

export const INTERVAL_ORDER: readonly Interval[] = ['day', 'week', 'month'];

export const RSI_PERIOD = 14;

/** "20일선", "10주선", "6개월선". */
export function maLabel(period: number, interval: Interval): string {
  return `${period}${INTERVALS[interval].unit}선`;
}

function periodKey(date: string, interval: Interval): string {
  if (interval === 'month') return `${date.slice(0, 7)}-01`;
  // Back to the Monday of the week (weekdays counted from Sunday = 0).
  return addDays(date, -((weekdayOf(date) + 6) % 7));
}

/** The day key a week after a Monday's. */
function weekAfter(monday: string): string {
  return addDays(monday, 7);
}

/**
 * The bars of an interval. Duplicate dates keep the last candle given; the result is in date order.
 * Weekly bars start on Mondays and monthly bars on the 1st, each dated by that first day.
 */
export function aggregateCandles(candles: readonly Candle[], interval: Interval): Candle[] {
  const byDate = new Map<string, Candle>();
  let ordered = true;
  let previous = '';
  for (const candle of candles) {
    if (candle.date <= previous) ordered = false;
    previous = candle.date;
    byDate.set(candle.date, candle);
  }
  const days = [...byDate.values()];
  if (!ordered) days.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  if (interval === 'day') return days;

  const bars: Candle[] = [];
  // Days come in order, so a day before the current week's end is in that week: the calendar is asked
  // once a week, not once a day.
  let weekEnd = '';
  for (const candle of days) {
    const last = bars[bars.length - 1];
    let key: string;
    if (interval === 'week' && last && candle.date < weekEnd) {
      key = last.date;
    } else {
      key = periodKey(candle.date, interval);
      if (interval === 'week') weekEnd = weekAfter(key);
    }
    if (last && last.date === key) {
      last.high = Math.max(last.high, candle.high);
      last.low = Math.min(last.low, candle.low);
      last.close = candle.close;
      last.volume += candle.volume;
    } else {
      bars.push({ ...candle, date: key });
    }
  }
  return bars;
}

/** The simple average of the last `period` values at each place, from place period − 1 on. */
export function movingAverage(values: readonly number[], period: number): Array<number | null> {
  const out: Array<number | null> = new Array(values.length).fill(null);
  if (period < 1) return out;
  let sum = 0;
  for (let i = 0; i < values.length; i++) {
    sum += values[i]!;
    if (i >= period) sum -= values[i - period]!;
    if (i >= period - 1) out[i] = sum / period;
  }
  return out;
}

function rsiOf(gain: number, loss: number): number {
  return loss === 0 ? 100 : 100 - 100 / (1 + gain / loss);
}

/** The RSI with Wilder's smoothing; the first value is at place `period` (15 values give one). */
export function rsiSeries(values: readonly number[], period: number = RSI_PERIOD): Array<number | null> {
  const out: Array<number | null> = new Array(values.length).fill(null);
  if (values.length <= period) return out;
  let gain = 0;
  let loss = 0;
  for (let i = 1; i <= period; i++) {
    const change = values[i]! - values[i - 1]!;
    if (change > 0) gain += change;
    else loss -= change;
  }
  gain /= period;
  loss /= period;
  out[period] = rsiOf(gain, loss);
  for (let i = period + 1; i < values.length; i++) {
    const change = values[i]! - values[i - 1]!;
    gain = (gain * (period - 1) + Math.max(change, 0)) / period;
    loss = (loss * (period - 1) + Math.max(-change, 0)) / period;
    out[i] = rsiOf(gain, loss);
  }
  return out;
}

export type Trend = 'up' | 'down' | 'mixed' | 'unknown';

export const TREND_TEXTS: Record<Trend, string> = {
  up: '상승 추세(정배열)',
  down: '하락 추세(역배열)',
  mixed: '혼조',
  unknown: '기간 부족',
};

/**
 * The trend from the close and the averages in period order: up when the close is above the shortest
 * average and each average above the next longer one, down when it is the other way round throughout.
 */
export function trendOf(close: number, averages: ReadonlyArray<number | null>): Trend {
  const known = averages.filter((value): value is number => value !== null);
  if (known.length < 2) return 'unknown';
  const line = [close, ...known];
  let falling = true;
  let rising = true;
  for (let i = 1; i < line.length; i++) {
    if (!(line[i]! < line[i - 1]!)) falling = false;
    if (!(line[i]! > line[i - 1]!)) rising = false;
  }
  return falling ? 'up' : rising ? 'down' : 'mixed';
}

export type RsiZone = 'hot' | 'cold' | 'neutral';

export const ZONE_TEXTS: Record<RsiZone, string> = { hot: '과열 구간', cold: '침체 구간', neutral: '중립' };

export function rsiZoneOf(rsi: number): RsiZone {
  return rsi >= 70 ? 'hot' : rsi <= 30 ? 'cold' : 'neutral';
}

export interface IndicatorSnapshot {
  interval: Interval;
  date: string;
  close: number;
  changePct: number | null;
  rsi: number | null;
  rsiZone: RsiZone | null;
  ma: Array<{ period: number; value: number | null }>;
  trend: Trend;
}

/** What the last bar says, computed from the series of the whole list. */
export function indicatorSnapshot(bars: readonly Candle[], interval: Interval): IndicatorSnapshot | null {
  const last = bars[bars.length - 1];
  if (!last) return null;
  const closes = bars.map((bar) => bar.close);
  const at = closes.length - 1;
  const rsi = rsiSeries(closes)[at] ?? null;
  const ma = INTERVALS[interval].periods.map((period) => ({ period, value: movingAverage(closes, period)[at] ?? null }));
  return snapshotAt(bars, interval, rsi, ma);
}

/** The snapshot from series already computed (the chart reuses its own). */
export function snapshotAt(
  bars: readonly Candle[],
  interval: Interval,
  rsi: number | null,
  ma: Array<{ period: number; value: number | null }>,
): IndicatorSnapshot | null {
  const last = bars[bars.length - 1];
  if (!last) return null;
  const previous = bars[bars.length - 2];
  const changePct =
    previous === undefined || previous.close === 0 ? null : ((last.close - previous.close) / previous.close) * 100;
  return {
    interval,
    date: last.date,
    close: last.close,
    changePct,
    rsi,
    rsiZone: rsi === null ? null : rsiZoneOf(rsi),
    ma,
    trend: trendOf(
      last.close,
      ma.map((average) => average.value),
    ),
  };
}

/**
 * The logical range first in view: the last `visible` bars and two empty places at the right edge, so
 * the newest bar never sits against the price scale.
 */
export function visibleRange(barCount: number, interval: Interval): { from: number; to: number } {
  return { from: Math.max(0, barCount - INTERVALS[interval].visible), to: barCount - 1 + 2 };
}
