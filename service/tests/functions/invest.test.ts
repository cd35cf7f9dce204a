// invest-sync and invest-quotes as the investment page calls them.

import type { SupabaseClient } from '@supabase/supabase-js';
import { FunctionsHttpError } from '@supabase/supabase-js';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type RunningService, signedUpClient, startService } from '../support/service';

let service: RunningService;
let client: SupabaseClient;

const BITCOIN = 1;
const APPLE = 101;

beforeAll(async () => {
  service = await startService();
  ({ client } = await signedUpClient(service));
});
afterAll(async () => {
  await service?.stop();
});

async function lastTwoCloses(instrument: number) {
  const { data } = await client
    .from('candles_daily')
    .select('date, close')
    .eq('instrument_id', instrument)
    .order('date', { ascending: false })
    .limit(2);
  return data!;
}

describe('market data', () => {
  it('answers no quotes before there are trades', async () => {
    const { data, error } = await client.functions.invoke('invest-quotes', { method: 'GET' });
    expect(error).toBeNull();
    expect(data).toMatchObject({ quotes: {}, missing: [] });
    expect(data.fx.rate).toBeGreaterThan(1000);
  });

  it('fills about 800 days of candles and some news once, the same on every sync', async () => {
    const first = await client.functions.invoke('invest-sync', { body: { instrument_id: APPLE } });
    expect(first.error).toBeNull();
    expect(first.data.instrument_id).toBe(APPLE);
    // US shares trade on weekdays only: about 5/7 of 800 days.
    expect(first.data.candles.added).toBeGreaterThan(540);
    const { count } = await client.from('candles_daily').select('date', { count: 'exact', head: true }).eq('instrument_id', APPLE);
    expect(count).toBe(first.data.candles.added);
    const { data: news } = await client.from('news_items').select('title, summary, url, relevant, duplicate').eq('instrument_id', APPLE);
    expect(news!.length).toBe(first.data.news.added);
    for (const item of news!) expect(item.url).toMatch(/^https:\/\//);

    const again = await client.functions.invoke('invest-sync', { body: { instrument_id: String(APPLE) } });
    expect(again.data).toMatchObject({ candles: { added: 0 }, news: { added: 0 } });
  });

  it("prices the caller's instruments from the stored candles, with today's change", async () => {
    await client.from('trades').insert([
      { instrument_id: BITCOIN, side: 'buy', quantity: 0.01, price: 90000000, traded_at: new Date().toISOString() },
      { instrument_id: APPLE, side: 'initial', quantity: 3, price: 150, traded_at: new Date().toISOString() },
    ]);
    const { data } = await client.functions.invoke('invest-quotes', { method: 'GET' });
    expect(Object.keys(data.quotes).sort()).toEqual([String(BITCOIN), String(APPLE)]);
    for (const id of [BITCOIN, APPLE]) {
      const [last, previous] = await lastTwoCloses(id);
      const quote = data.quotes[String(id)];
      expect(quote.price).toBe(last!.close);
      expect(quote.changePct).toBeCloseTo((last!.close / previous!.close - 1) * 100, 2);
    }
    expect(data.missing).toEqual([]);
  });

  it.each([
    { name: 'no instrument', body: {}, status: 400 },
    { name: 'a text that is not a number', body: { instrument_id: 'BTC' }, status: 400 },
    { name: 'an unknown instrument', body: { instrument_id: 99999 }, status: 404 },
  ])('refuses a sync with $name', async ({ body, status }) => {
    const { error } = await client.functions.invoke('invest-sync', { body });
    const response = (error as FunctionsHttpError).context as Response;
    expect(response.status).toBe(status);
    expect(typeof ((await response.json()) as { error: unknown }).error).toBe('string');
  });
});
