import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { TEST_ZONES, instrument, trade, useDeviceZone } from './tradeFixtures';
import {
  heldAt,
  parseNumberText,
  priceLabel,
  reasonToStore,
  searchResultLine,
  tradeProblemText,
  tradeTimeFor,
  validateTrade,
  type NewTrade,
} from './tradeRules';

const journal = [
  trade('a', 'buy', 5, 100, '2025-03-10T03:00:00.000Z'),
  trade('a', 'sell', 2, 120, '2025-03-12T03:00:00.000Z'),
  trade('b', 'buy', 9, 10, '2025-03-01T03:00:00.000Z'),
];

describe('heldAt', () => {
  it.each([
    ['before the first buy', 1, '2025-03-09T00:00:00.000Z', { ok: false, held: 0 }],
    ['at the instant of the buy', 5, '2025-03-10T03:00:00.000Z', { ok: true, held: 5 }],
    ['between the buy and the sell', 5, '2025-03-11T00:00:00.000Z', { ok: true, held: 5 }],
    ['after the sell', 3.5, '2025-03-20T00:00:00.000Z', { ok: false, held: 3 }],
    ['within the dust tolerance', 3.0000000009, '2025-03-20T00:00:00.000Z', { ok: true, held: 3 }],
  ])('%s', (_, quantity, time, expected) => {
    expect(heldAt(journal, 'a', quantity, time)).toEqual(expected);
  });
});

describe('validateTrade', () => {
  const sell = (quantity: number, traded_at: string): NewTrade => ({ instrument_id: 'a', side: 'sell', quantity, price: 130, traded_at });
  it.each<[string, NewTrade, ReturnType<typeof validateTrade>]>([
    ['a sell of what was held', sell(3, '2025-03-13T00:00:00.000Z'), null],
    ['a sell of more than was held', sell(4, '2025-03-13T00:00:00.000Z'), { key: 'oversell', held: 3 }],
    ['a sell dated before the buy that funds it', sell(1, '2025-03-09T12:00:00.000Z'), { key: 'oversell', held: 0 }],
    ['a quantity of 0', { ...sell(0, '2025-03-13T00:00:00.000Z'), side: 'buy' }, { key: 'quantity' }],
    ['a quantity that is not a number', { ...sell(Number.NaN, '2025-03-13T00:00:00.000Z') }, { key: 'quantity' }],
    ['a negative price', { ...sell(1, '2025-03-13T00:00:00.000Z'), price: -1 }, { key: 'price' }],
    ['a price that is not a number', { ...sell(1, '2025-03-13T00:00:00.000Z'), price: Number.NaN }, { key: 'price' }],
    ['a buy at 0 (a gift)', { ...sell(1, '2025-03-13T00:00:00.000Z'), side: 'buy', price: 0 }, null],
  ])('%s', (_, newTrade, expected) => {
    expect(validateTrade(newTrade, journal)).toEqual(expected);
  });

  it('checks a sell without a time against now', () => {
    const now = new Date('2025-03-11T00:00:00.000Z');
    expect(validateTrade({ instrument_id: 'a', side: 'sell', quantity: 5, price: 1 }, journal, now)).toBeNull();
    expect(validateTrade({ instrument_id: 'a', side: 'sell', quantity: 4, price: 1 }, journal)).toEqual({ key: 'oversell', held: 3 });
  });

  it('words the problems', () => {
    expect(tradeProblemText({ key: 'oversell', held: 3 })).toBe('가지고 있는 것보다 많이 팔 수는 없어요 (그때 보유 3)');
    expect(tradeProblemText({ key: 'oversell', held: 0.0125 })).toBe('가지고 있는 것보다 많이 팔 수는 없어요 (그때 보유 0.0125)');
    expect(tradeProblemText({ key: 'quantity' })).toBe('수량을 0보다 크게 넣어 주세요');
    expect(tradeProblemText({ key: 'price' })).toBe('가격을 넣어 주세요');
  });
});

describe('typed numbers', () => {
  it.each([
    ['1,000', 1000],
    [' 0.015 ', 0.015],
    ['1,234.5', 1234.5],
    ['.5', 0.5],
    ['   ', 0],
    ['', 0],
    ['1.2.3', Number.NaN],
    ['10주', Number.NaN],
    ['1e3', Number.NaN],
  ])('%j reads as %d', (text, expected) => {
    expect(parseNumberText(text)).toBe(expected);
  });

  it('spaces in the quantity field are refused as a quantity of 0', () => {
    const quantity = parseNumberText('   ');
    expect(validateTrade({ instrument_id: 'a', side: 'buy', quantity, price: 1 }, [])).toEqual({ key: 'quantity' });
  });
});

describe.each(TEST_ZONES)('trade time in %s', (zone) => {
  useDeviceZone(zone, { beforeAll, afterAll });

  it('today is now; another day is noon local time on that day', () => {
    const now = new Date('2025-03-15T05:06:07.089Z');
    const today = new Intl.DateTimeFormat('en-CA', { timeZone: zone }).format(now);
    expect(tradeTimeFor(today, now)).toBe('2025-03-15T05:06:07.089Z');

    const earlier = tradeTimeFor('2025-03-01', now);
    const local = new Date(earlier);
    expect([local.getFullYear(), local.getMonth() + 1, local.getDate(), local.getHours(), local.getMinutes()]).toEqual([2025, 3, 1, 12, 0]);
    expect(earlier).toBe(zone === 'Asia/Seoul' ? '2025-03-01T03:00:00.000Z' : '2025-03-01T20:00:00.000Z');
  });
});

describe('dialog texts', () => {
  it('reasons are trimmed, cut at 200 and blank means none', () => {
    expect(reasonToStore('  실적 발표 전에  ')).toBe('실적 발표 전에');
    expect(reasonToStore('   ')).toBeNull();
    expect(reasonToStore(undefined)).toBeNull();
    expect(reasonToStore('가'.repeat(250))).toHaveLength(200);
    // An emoji across the cut is left out whole rather than halved.
    expect(reasonToStore(`${'가'.repeat(199)}😀`)).toBe('가'.repeat(199));
  });

  it('labels name the unit and the currency', () => {
    const share = instrument('s', 'USD', { symbol: 'AAPL', name: 'Apple Inc.', name_ko: '애플' });
    const coin = instrument('c', 'KRW', { symbol: 'BTC', name: 'Bitcoin' });
    expect(priceLabel('initial', share)).toBe('평단 (달러)');
    expect(priceLabel('buy', share)).toBe('가격 (달러, 1주당)');
    expect(priceLabel('sell', coin)).toBe('가격 (원, 1개당)');
    expect(searchResultLine(share)).toBe('AAPL · 미국 주식 · Apple Inc.');
    expect(searchResultLine(coin)).toBe('BTC · 코인(업비트 원화)');
  });
});
