import { describe, expect, it } from 'vitest';
import { computePositions, roundHalfUp, valuePortfolio, valuePosition, type Trade } from './portfolio';
import { instrument, trade } from './tradeFixtures';
import sharedFold from './cases/trade-fold.json';
import { formatPercent, formatPrice, formatQuantity, formatRate, formatSignedPrice, formatSignedWon } from './priceTexts';

// The shared table the service's copy of the fold (the chat's over-sell refusal) runs too.
describe('the shared trade-fold table', () => {
  it.each(sharedFold.cases)('$name', ({ trades, held }) => {
    const journal: Trade[] = trades.map((t, i) => ({
      id: String(i),
      instrument_id: String(('instrument_id' in t ? t.instrument_id : undefined) ?? 1),
      side: t.side === 'sell' ? 'sell' : t.side === 'initial' ? 'initial' : 'buy',
      quantity: t.quantity,
      price: 100,
      fee: 0,
      traded_at: t.traded_at,
      reason: null,
    }));
    const position = computePositions(journal).find((p) => p.instrumentId === '1');
    expect((position?.quantity ?? 0) + 0).toBe(held);
  });
});

describe('computePositions', () => {
  it.each<[string, Trade[], Array<[string, number, number, number]>]>([
    ['fees enter the average', [trade('a', 'buy', 10, 100, 1, { fee: 10 }), trade('a', 'buy', 10, 120, 2)], [['a', 20, 110.5, 2210]]],
    [
      'a partial sell keeps the average',
      [trade('a', 'initial', 10, 100, 1), trade('a', 'sell', 4, 150, 2)],
      [['a', 6, 100, 600]],
    ],
    [
      'selling everything resets the average',
      [trade('a', 'buy', 2, 100, 1), trade('a', 'sell', 2, 90, 2), trade('a', 'buy', 1, 50, 3)],
      [['a', 1, 50, 50]],
    ],
    [
      'a sell beyond what is held is skipped whole',
      [trade('a', 'buy', 3, 100, 1), trade('a', 'sell', 5, 120, 2), trade('a', 'sell', 1, 120, 3)],
      [['a', 2, 100, 200]],
    ],
    [
      'dust within the tolerance still sells',
      [trade('a', 'buy', 0.3, 100, 1), trade('a', 'sell', 0.3000000005, 100, 2)],
      [['a', 0, 0, 0]],
    ],
    [
      'at equal times the sell comes after the buy that funds it',
      [trade('a', 'sell', 5, 120, 1), trade('a', 'buy', 5, 100, 1)],
      [['a', 0, 0, 0]],
    ],
    [
      'order of first trade, whatever order the rows came in',
      [trade('b', 'buy', 1, 10, 5), trade('a', 'buy', 1, 20, 3), trade('b', 'buy', 1, 30, 1)],
      [['b', 2, 20, 40], ['a', 1, 20, 20]],
    ],
    [
      'values are kept to eight decimals, halves up',
      [trade('a', 'buy', 0.123456785, 1, 1), trade('a', 'buy', 3, 0.1, 2)],
      [['a', 3.12345679, 0.13557312, 0.42345678]],
    ],
  ])('%s', (_, trades, expected) => {
    expect(
      computePositions(trades).map((p) => [p.instrumentId, p.quantity, p.avgPrice, p.costBasis]),
    ).toEqual(expected);
  });

  it('rounds half up where plain multiplication would not', () => {
    expect(roundHalfUp(1.005, 2)).toBe(1.01);
    expect(roundHalfUp(0.000000015, 8)).toBe(0.00000002);
    expect(roundHalfUp(0.123456785, 8)).toBe(0.12345679);
    expect(roundHalfUp(1e-12, 8)).toBe(0);
    expect(roundHalfUp(-0.000000001, 8)).toBe(0);
    expect(Object.is(roundHalfUp(-0.000000001, 8), -0)).toBe(false);
  });

  it('rounds exactly as the decimal text reads, at every size', () => {
    // The reference shifts the decimal point in the text itself; the rule takes a faster road where it can.
    const reference = (value: number, places: number) => {
      const [mantissa, exponent = '0'] = String(value).split('e');
      const whole = Math.round(Number(`${mantissa}e${Number(exponent) + places}`));
      const [m, e = '0'] = String(whole).split('e');
      const result = Number(`${m}e${Number(e) - places}`);
      return result === 0 ? 0 : result;
    };
    let seed = 12345;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
    const differing: string[] = [];
    for (let i = 0; i < 10_000; i++) {
      const digits = Math.floor(random() * 12);
      const magnitude = 10 ** (Math.floor(random() * 16) - 6);
      // Many values end in a 5 just past the rounded place: the halves are where roads part.
      const eighths = String(Math.floor(random() * 1e8)).padStart(8, '0');
      const value =
        i % 3 === 0 ? Number((random() * magnitude).toFixed(digits) + '5')
        : i % 3 === 1 ? Number(`${Math.floor(random() * magnitude)}.${eighths}5`)
        : (random() - 0.3) * magnitude;
      for (const places of [2, 8]) {
        if (roundHalfUp(value, places) !== reference(value, places)) differing.push(`${value} at ${places}`);
      }
    }
    expect(differing).toEqual([]);
  });
});

describe('valuePosition', () => {
  const held = { instrumentId: 'a', quantity: 20, avgPrice: 110.5, costBasis: 2210 };
  it.each([
    ['priced', held, 121, { marketValue: 2420, unrealizedPnl: 210, returnPct: (210 / 2210) * 100 }],
    ['no price', held, null, { marketValue: null, unrealizedPnl: null, returnPct: null }],
    ['nothing held', { ...held, quantity: 0, costBasis: 0 }, 121, { marketValue: null, unrealizedPnl: null, returnPct: null }],
    ['a gift at 0', { ...held, avgPrice: 0, costBasis: 0 }, 5, { marketValue: 100, unrealizedPnl: 100, returnPct: null }],
  ])('%s', (_, position, price, expected) => {
    expect(valuePosition(position, price)).toEqual(expected);
  });
});

describe('valuePortfolio', () => {
  const coin = instrument('c', 'KRW');
  const share = instrument('s', 'USD');
  const gift = instrument('g', 'KRW');
  const map = new Map([coin, share, gift].map((i) => [i.id, i]));
  const trades = [
    trade('s', 'buy', 10, 100, 1),
    trade('c', 'buy', 2, 50_000, 2),
    trade('g', 'initial', 3, 0, 3),
  ];
  const quotes = {
    c: { price: 60_000, changePct: 1.5 },
    s: { price: 110, changePct: -0.4 },
    g: { price: 1_000, changePct: null },
  };

  it('values in won, largest first, with totals over every row', () => {
    const valuation = valuePortfolio(trades, map, quotes, 1_400);
    expect(valuation.rows.map((r) => [r.instrument.id, r.marketValueKrw, r.costKrw, r.returnPct, r.todayPct])).toEqual([
      ['s', 1_540_000, 1_400_000, 10, -0.4],
      ['c', 120_000, 100_000, 20, 1.5],
      ['g', 3_000, 0, null, null],
    ]);
    expect(valuation).toMatchObject({
      totalValueKrw: 1_663_000,
      totalCostKrw: 1_500_000,
      totalPnlKrw: 163_000,
      partial: false,
      fxRate: 1_400,
    });
    expect(valuation.totalReturnPct).toBeCloseTo(10.8667, 4);
  });

  it('without a dollar rate the dollar holding has no won figures and the total is partial', () => {
    const valuation = valuePortfolio(trades, map, quotes, null);
    const dollar = valuation.rows.find((r) => r.instrument.id === 's');
    expect(dollar).toMatchObject({ marketValueKrw: null, costKrw: null, price: 110 });
    expect(dollar?.returnPct).toBeCloseTo(10);
    // Rows without a won value sort last.
    expect(valuation.rows.map((r) => r.instrument.id)).toEqual(['c', 'g', 's']);
    expect(valuation).toMatchObject({ totalValueKrw: 123_000, totalCostKrw: 100_000, partial: true, fxRate: null });
  });

  it('unknown values keep the positions order among themselves; no counted row means no totals', () => {
    const valuation = valuePortfolio(trades, map, {}, null);
    expect(valuation.rows.map((r) => r.instrument.id)).toEqual(['s', 'c', 'g']);
    expect(valuation).toMatchObject({
      totalValueKrw: null,
      totalCostKrw: null,
      totalPnlKrw: null,
      totalReturnPct: null,
      partial: true,
    });
  });

  it('leaves out sold-out holdings and instruments the map does not know', () => {
    const more = [...trades, trade('c', 'sell', 2, 70_000, 9), trade('x', 'buy', 1, 1, 9)];
    expect(valuePortfolio(more, map, quotes, 1_400).rows.map((r) => r.instrument.id)).toEqual(['s', 'g']);
  });

  it('a lone gift has a value but no return', () => {
    const valuation = valuePortfolio([trade('g', 'initial', 3, 0, 1)], map, quotes, null);
    expect(valuation).toMatchObject({ totalValueKrw: 3_000, totalCostKrw: 0, totalPnlKrw: 3_000, totalReturnPct: null });
  });
});

describe('price texts', () => {
  it.each<[string, string]>([
    [formatPrice(1234.5, 'USD'), '$1,234.50'],
    [formatPrice(1234.5, 'KRW'), '1,235원'],
    [formatPrice(0.5, 'USD'), '$0.50'],
    [formatPercent(3.14159), '+3.14%'],
    [formatPercent(-2), '-2.00%'],
    [formatPercent(0), '0.00%'],
    [formatQuantity(1234), '1,234'],
    [formatQuantity(0.015), '0.015'],
    [formatQuantity(1234.123456789), '1,234.12345679'],
    [formatSignedWon(12345), '+12,345원'],
    [formatSignedWon(-500), '-500원'],
    [formatSignedWon(0), '0원'],
    [formatSignedPrice(-12.3, 'USD'), '-$12.30'],
    [formatSignedPrice(12.3, 'USD'), '+$12.30'],
    [formatSignedPrice(0, 'USD'), '$0.00'],
    [formatSignedPrice(-1500, 'KRW'), '-1,500원'],
    [formatRate(1380.5), '1,380.5'],
    [formatRate(1413.2256), '1,413.226'],
  ])('%s', (actual, expected) => {
    expect(actual).toBe(expected);
  });
});
