import { describe, expect, it } from 'vitest';
import { toInstrument, toQuoteSet, toTrade, wireId } from './investData';
import type { Trade } from './portfolio';

// Rows come from the network: what the page cannot fold or show is dropped, not drawn half-broken.
describe('rows read from the service', () => {
  const row = {
    id: 'u-1',
    instrument_id: 101,
    side: 'buy',
    quantity: '0.5',
    price: 195.93,
    fee: null,
    traded_at: '2025-03-10T10:30:00+09:00',
    reason: '실적 기대',
  };
  const read: Trade = {
    id: 'u-1',
    instrument_id: '101',
    side: 'buy',
    quantity: 0.5,
    price: 195.93,
    fee: 0,
    traded_at: '2025-03-10T01:30:00.000Z',
    reason: '실적 기대',
  };

  it.each<[string, Record<string, unknown>, Trade | null]>([
    ['a whole row, its time written in UTC', {}, read],
    ['a fee and no reason', { fee: '1.5', reason: null }, { ...read, fee: 1.5, reason: null }],
    ['an unknown side', { side: 'short' }, null],
    ['a quantity that is no number', { quantity: 'lots' }, null],
    ['a time that cannot be read', { traded_at: 'yesterday' }, null],
    ['no instrument', { instrument_id: null }, null],
  ])('%s', (_, change, expected) => {
    expect(toTrade({ ...row, ...change })).toEqual(expected);
  });

  it.each([
    [
      { id: 1, kind: 'crypto', symbol: 'BTC', name: 'Bitcoin', name_ko: '비트코인', news_keywords: ['BTC', 3], currency: 'KRW' },
      { id: '1', kind: 'crypto', symbol: 'BTC', name: 'Bitcoin', name_ko: '비트코인', news_keywords: ['BTC'], currency: 'KRW' },
    ],
    [
      { id: 101, kind: 'us_stock', symbol: 'AAPL', name: 'Apple Inc.', name_ko: '', currency: 'USD' },
      { id: '101', kind: 'us_stock', symbol: 'AAPL', name: 'Apple Inc.', name_ko: null, news_keywords: [], currency: 'USD' },
    ],
    [{ id: 1, kind: 'crypto', name: 'Bitcoin' }, null],
    [null, null],
  ])('instrument %j', (input, expected) => {
    expect(toInstrument(input)).toEqual(expected);
  });

  it('sends numeric ids back as numbers', () => {
    expect(wireId('101')).toBe(101);
    expect(wireId('a6a677de-cc1a')).toBe('a6a677de-cc1a');
  });
});

describe('the quotes answer', () => {
  it('keeps the parts of the right shape', () => {
    expect(
      toQuoteSet({
        quotes: { '1': { price: 118927266, changePct: 1.87, date: '2025-03-10' }, '101': { price: '223.18', changePct: null }, '7': { price: null } },
        fx: { rate: 1413.22, date: '2025-03-10' },
        missing: [{ instrument_id: 9, reason: 'no_key' }, 'odd'],
        source: 'Upbit · Twelve Data',
      }),
    ).toEqual({
      quotes: { '1': { price: 118927266, changePct: 1.87 }, '101': { price: 223.18, changePct: null } },
      fx: { rate: 1413.22 },
      missing: [{ reason: 'no_key' }],
      sample: false,
      samples: {},
      sampleKinds: [],
    });
  });

  it('reads which instruments have made-up candles or news', () => {
    const quotes = toQuoteSet({
      quotes: { '1': { price: 1, changePct: null } },
      fx: { rate: 1400, source: 'ECB' },
      missing: [],
      sample: false,
      samples: { '1': ['news'], '2': ['price', 'candles'], '3': [], '4': 'candles' },
      source: 'Upbit · ECB',
    });
    expect(quotes.sample).toBe(false);
    expect(quotes.samples).toEqual({ '1': { candles: false, news: true }, '2': { candles: true, news: false } });
    // A service that only says its answer is a sample: everything it priced is.
    expect(toQuoteSet({ quotes: { '7': { price: 1 } }, source: '샘플 시세 (로컬 서비스)' }).samples).toEqual({
      '7': { candles: true, news: true },
    });
  });

  it.each([
    [{ quotes: {}, fx: null, missing: [] }, false],
    [{ quotes: {}, fx: { rate: 0 }, missing: [], sample: true }, true],
    [{ quotes: {}, fx: null, missing: [], source: '샘플 시세 (로컬 서비스)' }, true],
  ])('marks made-up prices as a sample: %j', (answer, sample) => {
    const quotes = toQuoteSet(answer);
    expect(quotes.sample).toBe(sample);
    expect(quotes.fx).toBeNull();
  });

  it.each([
    ['real figures', { quotes: { '1': { price: 1 } }, fx: { rate: 1400 }, sample: false }, []],
    ['only the rate', { quotes: { '1': { price: 1 } }, fx: { rate: 1400, sample: true }, sample: true }, ['fx']],
    [
      'an offline coin with its chart, and real news',
      { quotes: { '1': { price: 1, sample: true } }, fx: { rate: 1400 }, sample: true, samples: { '1': ['price', 'candles'] } },
      ['price', 'candles'],
    ],
    ['news only, named per instrument', { quotes: {}, sample: false, samples: { '2': ['news'], '3': 'news' } }, ['news']],
    ['a sample that does not say what it made up', { quotes: {}, source: '샘플 시세 (로컬 서비스)' }, ['price', 'fx', 'candles', 'news']],
  ])('names the kinds of made-up figures: %s', (_, answer, kinds) => {
    expect(toQuoteSet(answer).sampleKinds).toEqual(kinds);
  });

  it('an answer of the wrong shape is the empty quote set', () => {
    expect(toQuoteSet('<html>')).toEqual({ quotes: {}, fx: null, missing: [], sample: false, samples: {}, sampleKinds: [] });
  });
});
