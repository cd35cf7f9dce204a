import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { monthChipLabel, monthKeyOf, reviewCountsLine, reviewMonth, shortDate, tradeMonths } from './review';
import { TEST_ZONES, trade, useDeviceZone } from './tradeFixtures';

describe.each(TEST_ZONES)('month keys with the device in %s', (zone) => {
  useDeviceZone(zone, { beforeAll, afterAll });

  it.each([
    ['2025-03-31T16:00:00.000Z', '2025-04'],
    ['2025-03-31T14:59:59.999Z', '2025-03'],
    ['2024-12-31T15:00:00.000Z', '2025-01'],
    ['2025-03-31T16:00:00+00:00', '2025-04'],
    ['2024-02-28T15:00:00.000Z', '2024-02'],
    ['2024-02-29T15:00:00.000Z', '2024-03'],
    ['2023-02-28T15:00:00.000Z', '2023-03'],
    ['2025-04-30T14:59:59.999Z', '2025-04'],
    ['2025-04-30T15:00:00.000Z', '2025-05'],
    ['2025-12-31T15:00:00.000Z', '2026-01'],
    ['2025-12-30T23:00:00Z', '2025-12'],
  ])('%s is in %s', (instant, month) => {
    expect(monthKeyOf(instant)).toBe(month);
  });

  it('lists the date in the device zone', () => {
    expect(shortDate('2025-03-15T02:00:00.000Z')).toBe(zone === 'Asia/Seoul' ? '3. 15.' : '3. 14.');
  });
});

describe('tradeMonths', () => {
  it('newest first, initial trades left out', () => {
    const trades = [
      trade('a', 'initial', 1, 1, '2024-11-02T00:00:00.000Z'),
      trade('a', 'buy', 1, 1, '2025-01-10T00:00:00.000Z'),
      trade('a', 'sell', 1, 1, '2024-12-31T20:00:00.000Z'),
      trade('a', 'buy', 1, 1, '2025-01-20T00:00:00.000Z'),
    ];
    expect(tradeMonths(trades)).toEqual(['2025-01']);
  });
});

describe('reviewMonth', () => {
  const prices = new Map([['a', 40]]);

  it('measures a sell against the average of its time, fee included', () => {
    const trades = [
      trade('a', 'initial', 10, 100, '2025-02-01T00:00:00.000Z'),
      trade('a', 'sell', 4, 130, '2025-03-05T00:00:00.000Z', { fee: 2, reason: '  급등해서 ' }),
    ];
    const review = reviewMonth(trades, '2025-03', prices);
    expect(review.trades).toEqual([
      expect.objectContaining({ side: 'sell', realizedPnl: 118, resultPct: 29.5, outcome: 'win', reason: '급등해서' }),
    ]);
    expect(review).toMatchObject({ sells: 1, wins: 1, losses: 0, buys: 0, noReason: 0 });
  });

  it('follows buys to the current price', () => {
    const trades = [
      trade('a', 'buy', 1, 50, '2025-03-01T00:00:00.000Z', { reason: '싸 보여서' }),
      trade('b', 'buy', 1, 50, '2025-03-02T00:00:00.000Z'),
      trade('a', 'buy', 1, 20, '2025-03-03T00:00:00.000Z', { reason: '   ' }),
      trade('a', 'buy', 1, 0, '2025-03-04T00:00:00.000Z', { reason: '선물' }),
      trade('a', 'buy', 1, 40, '2025-03-05T00:00:00.000Z', { reason: '그대로' }),
    ];
    const review = reviewMonth(trades, '2025-03', prices);
    expect(review.trades.map((item) => [item.resultPct, item.outcome])).toEqual([
      [-20, 'loss'],
      [null, 'unknown'],
      [100, 'win'],
      [null, 'unknown'],
      [0, 'even'],
    ]);
    expect(review).toMatchObject({ buys: 5, buysUp: 1, buysDown: 1, sells: 0, noReason: 2 });
    expect(reviewCountsLine(review)).toBe('매도 0건 (이득 0 · 손해 0) · 매수 5건 (산 뒤 오름 1 · 내림 1) · 이유 안 적음 2');
  });

  it('other months and over-sells move or skip the holdings without being listed', () => {
    const trades = [
      trade('a', 'buy', 2, 100, '2025-02-10T00:00:00.000Z'),
      trade('a', 'sell', 5, 150, '2025-03-01T00:00:00.000Z'),
      trade('a', 'buy', 2, 200, '2025-03-02T00:00:00.000Z'),
      // Korean time puts this sell in April, measured against the average of 150 from March.
      trade('a', 'sell', 4, 120, '2025-03-31T16:00:00.000Z'),
      trade('a', 'sell', 1, 120, '2025-04-02T00:00:00.000Z'),
    ];
    const march = reviewMonth(trades, '2025-03', prices);
    expect(march.trades.map((item) => item.side)).toEqual(['buy']);
    const april = reviewMonth(trades, '2025-04', prices);
    expect(april.trades).toEqual([
      expect.objectContaining({ side: 'sell', quantity: 4, realizedPnl: -120, resultPct: -20, outcome: 'loss' }),
    ]);
    expect(reviewCountsLine(april)).toBe('매도 1건 (이득 0 · 손해 1) · 매수 0건 (산 뒤 오름 0 · 내림 0) · 이유 안 적음 1');
  });

  it('a sell of a holding that cost nothing has no result', () => {
    const trades = [trade('a', 'initial', 1, 0, '2025-01-01T00:00:00.000Z'), trade('a', 'sell', 1, 10, '2025-03-01T00:00:00.000Z')];
    expect(reviewMonth(trades, '2025-03', prices).trades[0]).toMatchObject({ resultPct: null, realizedPnl: 10, outcome: 'unknown' });
  });
});

describe('month chips', () => {
  it.each([
    ['2025-03', '2025-03', '3월'],
    ['2025-01', '2025-03', '1월'],
    ['2024-12', '2025-03', '24년 12월'],
    ['2025-01', '2024-12', '25년 1월'],
  ])('%s while %s is shown reads %s', (month, shown, label) => {
    expect(monthChipLabel(month, shown)).toBe(label);
  });
});
