import { describe, expect, it } from 'vitest';
import { chartDataOf, crosshairDate, dayKeyOfTime, legendDate } from './chartData';
import {
  aggregateCandles,
  indicatorSnapshot,
  maLabel,
  movingAverage,
  rsiSeries,
  trendOf,
  visibleRange,
  type Candle,
} from './indicators';

const candle = (date: string, open: number, high: number, low: number, close: number, volume = 1): Candle => ({
  date,
  open,
  high,
  low,
  close,
  volume,
});

/** Daily bars from a start day, one per close. */
function daily(closes: readonly number[], start = Date.UTC(2024, 0, 1)): Candle[] {
  return closes.map((close, i) => {
    const date = new Date(start + i * 86_400_000).toISOString().slice(0, 10);
    return candle(date, close, close + 1, close - 1, close);
  });
}

describe('aggregateCandles', () => {
  // Tuesday 2025-03-04 to Friday 03-07, then Monday 03-10.
  const week = [
    candle('2025-03-04', 10, 12, 9, 11, 100),
    candle('2025-03-05', 11, 15, 10, 14, 200),
    candle('2025-03-06', 14, 14, 7, 8, 300),
    candle('2025-03-07', 8, 10, 8, 9, 400),
    candle('2025-03-10', 9, 11, 9, 10, 500),
  ];

  it('rolls a Tuesday-to-Friday week and the next Monday into two bars dated on Mondays', () => {
    expect(aggregateCandles(week, 'week')).toEqual([
      candle('2025-03-03', 10, 15, 7, 9, 1000),
      candle('2025-03-10', 9, 11, 9, 10, 500),
    ]);
    // The input is left as it was.
    expect(week[0]).toEqual(candle('2025-03-04', 10, 12, 9, 11, 100));
  });

  it.each([
    ['a Sunday belongs to the week before', ['2025-03-09', '2025-03-10'], 'week', ['2025-03-03', '2025-03-10']],
    ['a week across a year end', ['2024-12-30', '2025-01-02'], 'week', ['2024-12-30']],
    ['months on the 1st', ['2025-01-31', '2025-02-01', '2025-02-28'], 'month', ['2025-01-01', '2025-02-01']],
  ] as const)('%s', (_, dates, interval, expected) => {
    expect(aggregateCandles(dates.map((date) => candle(date, 1, 1, 1, 1)), interval).map((bar) => bar.date)).toEqual(expected);
  });

  it('gives every week of a long daily history its seven days, dated on its Monday', () => {
    // 2024-01-03 is a Wednesday; 400 days end on a Tuesday.
    const weeks = aggregateCandles(daily(Array.from({ length: 400 }, () => 1), Date.UTC(2024, 0, 3)), 'week');
    expect(weeks.every((bar) => new Date(`${bar.date}T00:00:00Z`).getUTCDay() === 1)).toBe(true);
    expect(weeks.map((bar) => bar.volume)).toEqual([5, ...Array(56).fill(7), 3]);
    expect(weeks[0]?.date).toBe('2024-01-01');
  });

  it('keeps the last of duplicate dates and puts days in order', () => {
    const days = [candle('2025-03-05', 1, 1, 1, 5), candle('2025-03-04', 1, 1, 1, 4), candle('2025-03-05', 1, 1, 1, 6)];
    expect(aggregateCandles(days, 'day').map((bar) => [bar.date, bar.close])).toEqual([
      ['2025-03-04', 4],
      ['2025-03-05', 6],
    ]);
  });
});

describe('movingAverage', () => {
  it.each([
    [[1, 2, 3, 4, 5], 3, [null, null, 2, 3, 4]],
    [[1, 2], 3, [null, null]],
    [[5], 1, [5]],
    [[], 3, []],
  ])('%j over %d', (values, period, expected) => {
    expect(movingAverage(values, period)).toEqual(expected);
  });

  it('keeps the running sum honest over a long series', () => {
    const values = Array.from({ length: 5_000 }, (_, i) => 1e6 + ((i * 7_919) % 1_000) / 7);
    const averages = movingAverage(values, 120);
    const at = 4_999;
    const exact = values.slice(at - 119, at + 1).reduce((sum, value) => sum + value, 0) / 120;
    expect(averages[at]).toBeCloseTo(exact, 6);
  });
});

describe('rsiSeries', () => {
  it('needs fifteen closes for its first value', () => {
    const closes = Array.from({ length: 15 }, (_, i) => 100 + (i % 3));
    expect(rsiSeries(closes.slice(0, 14)).every((value) => value === null)).toBe(true);
    const fifteen = rsiSeries(closes);
    expect(fifteen.slice(0, 14).every((value) => value === null)).toBe(true);
    expect(fifteen[14]).not.toBeNull();
  });

  it.each([
    ['only rising', Array.from({ length: 20 }, (_, i) => 100 + i)],
    ['flat', Array.from({ length: 20 }, () => 100)],
  ])('%s closes give 100', (_, closes) => {
    expect(rsiSeries(closes)[19]).toBe(100);
  });

  it('only falling closes give 0', () => {
    expect(rsiSeries(Array.from({ length: 20 }, (_, i) => 100 - i))[19]).toBe(0);
  });

  it("matches Wilder's worked example as published", () => {
    // The 14-day RSI example of StockCharts' ChartSchool. Its sheet rounds the running averages to four
    // places, which moves its published values by up to 0.07 from the exact ones.
    const closes = [
      44.34, 44.09, 44.15, 43.61, 44.33, 44.83, 45.1, 45.42, 45.84, 46.08, 45.89, 46.03, 45.61, 46.28, 46.28, 46.0,
      46.03, 46.41, 46.22, 45.64, 46.21, 46.25, 45.71, 46.45, 45.78, 45.35, 44.03, 44.18, 44.22, 44.57, 43.42, 42.66,
      43.13,
    ];
    const published = [
      70.53, 66.32, 66.55, 69.41, 66.36, 57.97, 62.93, 63.26, 56.06, 62.38, 54.71, 50.42, 39.99, 41.46, 41.87, 45.46,
      37.3, 33.08, 37.77,
    ];
    const ours = rsiSeries(closes).slice(14);
    expect(ours).toHaveLength(published.length);
    ours.forEach((value, i) => expect(Math.abs(value! - published[i]!), `place ${i + 14}`).toBeLessThan(0.08));
  });
});

describe('trendOf', () => {
  it.each([
    [110, [105, 100, 95], 'up'],
    [90, [95, 100, 105], 'down'],
    [100, [105, 100, 95], 'mixed'],
    [110, [105, 105, 95], 'mixed'],
    [110, [105, 100, null], 'up'],
    [110, [105, null, null], 'unknown'],
    [110, [null, null, null], 'unknown'],
  ] as const)('close %d with %j is %s', (close, averages, trend) => {
    expect(trendOf(close, averages)).toBe(trend);
  });
});

describe('indicatorSnapshot', () => {
  it('reads the last bar: 100 daily bars have no 120-day average, and the trend skips it', () => {
    const closes = Array.from({ length: 100 }, (_, i) => 100 + i);
    const snapshot = indicatorSnapshot(daily(closes), 'day');
    expect(snapshot).toMatchObject({ interval: 'day', date: '2024-04-09', close: 199, rsi: 100, rsiZone: 'hot', trend: 'up' });
    expect(snapshot?.ma).toEqual([
      { period: 20, value: 189.5 },
      { period: 60, value: 169.5 },
      { period: 120, value: null },
    ]);
    expect(snapshot?.changePct).toBeCloseTo((1 / 198) * 100, 10);
  });

  it.each([
    ['one bar has no change', [50], null],
    ['a previous close of 0 has no change', [0, 50], null],
    ['a fall', [200, 150], -25],
  ])('%s', (_, closes, changePct) => {
    expect(indicatorSnapshot(daily(closes), 'day')?.changePct).toBe(changePct);
  });

  it('zones the RSI and says nothing for an empty list', () => {
    const falling = Array.from({ length: 70 }, (_, i) => 100 - i);
    expect(indicatorSnapshot(daily(falling), 'day')).toMatchObject({ rsi: 0, rsiZone: 'cold', trend: 'down' });
    expect(indicatorSnapshot(daily([1, 2, 3]), 'day')).toMatchObject({ rsi: null, rsiZone: null, trend: 'unknown' });
    expect(indicatorSnapshot([], 'day')).toBeNull();
  });

  it('the chart data gives the same snapshot from the series it keeps', () => {
    const closes = Array.from({ length: 400 }, (_, i) => 100 + 20 * Math.sin(i / 9) + i / 10);
    const candles = daily(closes);
    for (const interval of ['day', 'week', 'month'] as const) {
      const data = chartDataOf(candles, interval);
      expect(data.snapshot).toEqual(indicatorSnapshot(data.bars, interval));
      expect(data.placeOf.get(data.bars[3]!.date)).toBe(3);
    }
  });
});

describe('chart texts and places', () => {
  it.each([
    [20, 'day', '20일선'],
    [10, 'week', '10주선'],
    [6, 'month', '6개월선'],
  ] as const)('%d %s reads %s', (period, interval, label) => {
    expect(maLabel(period, interval)).toBe(label);
  });

  it.each([
    [30, 'day', { from: 0, to: 31 }],
    [800, 'day', { from: 680, to: 801 }],
    [115, 'week', { from: 11, to: 116 }],
    [27, 'month', { from: 0, to: 28 }],
  ] as const)('%d bars by %s show %j', (bars, interval, range) => {
    expect(visibleRange(bars, interval)).toEqual(range);
  });

  it('reads the widget time in any of its forms', () => {
    expect(dayKeyOfTime('2025-03-15')).toBe('2025-03-15');
    expect(dayKeyOfTime({ year: 2025, month: 3, day: 5 })).toBe('2025-03-05');
    expect(dayKeyOfTime(Date.UTC(2025, 2, 15) / 1000)).toBe('2025-03-15');
    expect(dayKeyOfTime(undefined)).toBeNull();
    expect(legendDate('2025-03-05')).toBe('3월 5일');
    expect(crosshairDate({ year: 2026, month: 10, day: 20 })).toBe('2026. 10. 20.');
    expect(crosshairDate('2025-03-05')).toBe('2025. 3. 5.');
    expect(crosshairDate(undefined)).toBe('');
  });
});
