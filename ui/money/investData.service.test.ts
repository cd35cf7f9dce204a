import type { SupabaseClient } from '@supabase/supabase-js';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { dayKeyOf } from '../foundation/days';
import { clientFor, signedUpClient, startService, type RunningService } from '../../service/tests/support/service';
import { addTrade, deleteTrade, fetchQuotes, loadTrades, searchInstruments, syncInstrument } from './investData';
import { countRecentNews, cutoffDay, loadCandles, loadCandlesWithBackfill, loadNews } from './marketData';

// The data calls of the investment page against the real local service, through the real client. The
// demo account's news are written relative to the service's start, so their windows are known.
let service: RunningService;
let demo: SupabaseClient;

beforeAll(async () => {
  service = await startService({ seedDemo: true });
  demo = clientFor(service);
  const { error } = await demo.auth.signInWithPassword({ email: service.demo!.email, password: service.demo!.password });
  if (error) throw error;
}, 60_000);

afterAll(async () => {
  await service?.stop();
});

describe('the journal', () => {
  it('adds, reads with the instrument, prices and deletes trades', async () => {
    const { client } = await signedUpClient(service);
    expect(await loadTrades(client)).toEqual({ trades: [], instruments: new Map() });

    const [bitcoin] = await searchInstruments(' 비트코인 ', client);
    expect(bitcoin).toMatchObject({ id: '1', kind: 'crypto', symbol: 'BTC', name_ko: '비트코인', currency: 'KRW' });
    await addTrade(
      { instrument_id: '1', side: 'initial', quantity: 0.01, price: 100_000_000, traded_at: '2025-03-01T03:00:00.000Z', reason: '  원래 들고 있던 거 ' },
      client,
    );
    await addTrade({ instrument_id: '101', side: 'buy', quantity: 2, price: 210.5, reason: '   ' }, client);

    const { trades, instruments } = await loadTrades(client);
    expect(trades.map((trade) => [trade.instrument_id, trade.side, trade.quantity, trade.price, trade.fee, trade.reason])).toEqual([
      ['1', 'initial', 0.01, 100_000_000, 0, '원래 들고 있던 거'],
      ['101', 'buy', 2, 210.5, 0, null],
    ]);
    expect(trades[0]?.traded_at).toBe('2025-03-01T03:00:00.000Z');
    expect(instruments.get('101')).toMatchObject({ kind: 'us_stock', symbol: 'AAPL', currency: 'USD', name_ko: '애플' });

    const quotes = await fetchQuotes(client);
    expect(Object.keys(quotes.quotes).sort()).toEqual(['1', '101']);
    expect(quotes.quotes['1']?.price).toBeGreaterThan(0);
    expect(quotes.fx?.rate).toBeGreaterThan(0);
    // The local service makes its prices up and says so.
    expect(quotes.sample).toBe(true);

    await deleteTrade(trades[1]!.id, client);
    expect((await loadTrades(client)).trades.map((trade) => trade.instrument_id)).toEqual(['1']);
  });

  it('reports refusals with the service sentence', async () => {
    const signedOut = clientFor(service);
    await expect(fetchQuotes(signedOut)).rejects.toThrow(/^현재가를 받아 오지 못했어요: [^A-Za-z]+$/);
    await expect(syncInstrument('99999', demo)).rejects.toThrow('시세를 받아 오지 못했어요: 종목을 찾지 못했어요: 99999');
    await expect(loadTrades(signedOut)).resolves.toEqual({ trades: [], instruments: new Map() });
    await expect(addTrade({ instrument_id: '1', side: 'buy', quantity: 1, price: 1 }, signedOut)).rejects.toThrow(/^기록하지 못했어요: .+/);
  });
});

describe('price history', () => {
  it('reads from the cut-off day, oldest first, at most 1,000 rows', async () => {
    // The cut-off is a UTC day, but the market dates its bars by the day in Korea, which from 15:00 UTC
    // is already tomorrow: the newest bar may be one day past today in UTC.
    const seoulToday = dayKeyOf(new Date());
    const daysFrom = (days: number) => (Date.parse(seoulToday) - Date.parse(cutoffDay(days))) / 86_400_000 + 1;
    const candles = await loadCandles('1', 800, new Date(), demo);
    expect(candles.length).toBeGreaterThan(700);
    expect(candles.length).toBeLessThanOrEqual(daysFrom(800));
    expect(candles[0]!.date >= cutoffDay(800)).toBe(true);
    expect(candles.every((candle, i) => i === 0 || candle.date > candles[i - 1]!.date)).toBe(true);
    expect((await loadCandles('1', 30, new Date(), demo)).length).toBeLessThanOrEqual(daysFrom(30));
  });

  it('an instrument without history is synced once and read again', async () => {
    let syncs = 0;
    const calls = {
      loadCandles: (id: string) => loadCandles(id, 800, new Date(), demo),
      syncInstrument: (id: string) => {
        syncs += 1;
        return syncInstrument(id, demo);
      },
    };
    expect(await loadCandles('5', 800, new Date(), demo)).toEqual([]);
    const candles = await loadCandlesWithBackfill('5', calls);
    expect(syncs).toBe(1);
    expect(candles.length).toBeGreaterThan(500);
    // Stored now: no second sync.
    await loadCandlesWithBackfill('5', calls);
    expect(syncs).toBe(1);
  });

  it('a failed first read asks for no sync; a failed sync still reads again', async () => {
    let syncs = 0;
    let reads = 0;
    const failing = {
      loadCandles: async () => {
        reads += 1;
        throw new Error('차트를 불러오지 못했어요: 연결이 끊겼어요');
      },
      syncInstrument: async () => (syncs += 1),
    };
    expect(await loadCandlesWithBackfill('5', failing)).toEqual([]);
    expect([reads, syncs]).toEqual([1, 0]);

    const empty = {
      loadCandles: async () => (reads += 1, []),
      syncInstrument: async () => {
        syncs += 1;
        throw new Error('시세를 받아 오지 못했어요');
      },
    };
    expect(await loadCandlesWithBackfill('5', empty)).toEqual([]);
    expect([reads, syncs]).toEqual([3, 1]);
  });
});

describe('news', () => {
  it('lists relevant items only, newest first, undated last, up to the limit', async () => {
    const titles = async (id: string, days?: number, limit?: number, now?: Date) =>
      (await loadNews(id, days, limit, now, demo)).map((item) => item.title);
    // The repost of the same story is a duplicate; the 30-hour-old item is still within the week.
    expect(await titles('1')).toEqual(['Bitcoin climbs as ETF inflows continue', 'Bitcoin miners brace for higher difficulty']);
    expect(await titles('2')).toEqual(['Ethereum upgrade date set by core developers', 'Crypto market wrap']);
    // An item not about the instrument is left out.
    expect(await titles('102')).toEqual(['Tesla deliveries beat estimates']);
    expect(await titles('1', 7, 1)).toEqual(['Bitcoin climbs as ETF inflows continue']);
    // Eight days on, everything was first seen more than a week ago.
    expect(await titles('1', 7, 30, new Date(Date.now() + 8 * 86_400_000))).toEqual([]);

    const [undated] = (await loadNews('2', 7, 30, new Date(), demo)).slice(-1);
    expect(undated).toMatchObject({ summary: null, source: null, published_at: null });
  });

  it('counts the last 24 hours per instrument, leaving out instruments without news', async () => {
    const counts = await countRecentNews(['1', '2', '4', '101', '102', '103'], 24, new Date(), demo);
    expect(Object.fromEntries(counts)).toEqual({ '1': 1, '2': 2, '101': 1, '102': 1, '103': 1 });
    expect(await countRecentNews([], 24, new Date(), demo)).toEqual(new Map());
  });
});
