import { describe, expect, it } from 'vitest';
import { chartDataOf } from './chartData';
import type { Candle } from './indicators';
import { priceChartSummary } from './chartSummary';

const candle = (date: string, close: number, high = close, low = close): Candle => ({
  date,
  open: close,
  high,
  low,
  close,
  volume: 1,
});

describe('priceChartSummary', () => {
  it('reads span, first and last close, the high and the low with their days', () => {
    const data = chartDataOf(
      [candle('2026-03-02', 100, 101, 99), candle('2026-03-03', 120, 130, 95), candle('2026-03-04', 110, 112, 108)],
      'day',
    );
    expect(priceChartSummary('애플', data, 'USD')).toBe(
      '애플 일봉 3개, 2026. 3. 2.부터 2026. 3. 4.까지. 처음 종가 $100.00, 마지막 종가 $110.00 (+10.00%). ' +
        '최고 $130.00 (2026. 3. 3.), 최저 $95.00 (2026. 3. 3.)',
    );
  });

  it('reads only the bars first in view, and won prices in won', () => {
    // Two hundred days: the chart opens on the last 120, so the first 80 are left out of the words.
    const candles = Array.from({ length: 200 }, (_, i) => {
      const day = new Date(Date.UTC(2026, 0, 1 + i)).toISOString().slice(0, 10);
      return candle(day, i < 80 ? 1_000_000 : 50_000 + i);
    });
    const text = priceChartSummary('비트코인', chartDataOf(candles, 'day'), 'KRW');
    expect(text).toMatch(/^비트코인 일봉 120개, 2026\. 3\. 22\.부터 /);
    expect(text).toContain('최고 50,199원');
    expect(text).not.toContain('1,000,000원');
  });
});
