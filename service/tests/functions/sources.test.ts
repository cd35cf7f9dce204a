// invest-quotes, invest-sync and game-info over the outside sources, each a fake on a local socket that
// speaks its real protocol: real prices with and without keys, candles filled page by page, news marked
// by its rules, rate limits and a slow source, sample data that says so while offline and gives way to
// real data once online, and game data served stale when Data Dragon is down.

import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { SupabaseClient } from '@supabase/supabase-js';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  DRAGON_VERSION,
  type FakeSource,
  dayKey,
  dragonFiles,
  sourceArgs,
  sourceKeyFile,
  startDataDragon,
  startEcb,
  startFinnhub,
  startRecorder,
  startTwelveData,
  startUpbit,
  todayKey,
  unreachableUrl,
  upbitClose,
} from '../support/fakeSources';
import { type RunningService, clientFor, freshDataDir, signedUpClient, startService } from '../support/service';

const TWELVE_KEY = 'td-test-key-7f3a9c';
const FINNHUB_KEY = 'fh-test-key-51be02';
const BITCOIN = 1;
const ETHEREUM = 2;
const APPLE = 101;
const TESLA = 102;
const DAY = 86_400_000;

type Sources = Record<'upbit' | 'ecb' | 'twelvedata' | 'finnhub' | 'ddragon', string>;

let upbit: FakeSource;
let ecb: FakeSource;
let twelve: FakeSource;
let finnhub: FakeSource;
let dragon: FakeSource;
let live: Sources;
let offline: Sources;
const running: RunningService[] = [];

function keyFile(): string {
  return sourceKeyFile(`# keys of the market sources\ntwelve_data=${TWELVE_KEY}\nfinnhub = ${FINNHUB_KEY}\n`);
}

async function serviceWith(
  sources: Sources,
  options: { keys?: boolean; wait?: number; dataDir?: string; seedDemo?: boolean } = {},
): Promise<RunningService> {
  const args = sourceArgs(sources);
  // Generous waits: a source only misses an answer here when a test holds it on purpose.
  args.push('--answer-wait-ms', String(options.wait ?? 10_000), '--source-timeout-ms', '15000');
  args.push('--source-key-file', options.keys === false ? join(tmpdir(), 'neugeut-no-such-key-file') : keyFile());
  const service = await startService({ sampleData: false, args, dataDir: options.dataDir, seedDemo: options.seedDemo });
  running.push(service);
  return service;
}

async function holder(service: RunningService, instruments: number[]): Promise<SupabaseClient> {
  const { client } = await signedUpClient(service);
  const { error } = await client.from('trades').insert(
    instruments.map((instrument_id) => ({
      instrument_id,
      side: 'initial',
      quantity: 1,
      price: 100,
      traded_at: new Date().toISOString(),
    })),
  );
  expect(error).toBeNull();
  return client;
}

async function quotes(client: SupabaseClient) {
  const { data, error } = await client.functions.invoke('invest-quotes', { method: 'GET' });
  expect(error).toBeNull();
  return data;
}

async function sync(client: SupabaseClient, instrument: number) {
  const { data, error } = await client.functions.invoke('invest-sync', { body: { instrument_id: instrument } });
  expect(error).toBeNull();
  return data;
}

async function gameInfo(client: SupabaseClient, query: string) {
  const { data, error } = await client.functions.invoke(`game-info?${query}&client=desktop`, { method: 'GET' });
  expect(error).toBeNull();
  return data;
}

beforeAll(async () => {
  [upbit, ecb, twelve, finnhub, dragon] = await Promise.all([
    startUpbit({ markets: { 'KRW-BTC': 3000, 'KRW-ETH': 300, 'KRW-XRP': 3000 } }),
    startEcb({ day: dayKey(Date.now() - DAY), usd: '1.1580', krw: '1697.39' }),
    startTwelveData({
      key: TWELVE_KEY,
      quotes: { AAPL: { close: 268.56, change: 0.41879 }, TSLA: { close: 401.25, change: -2.5 } },
    }),
    startFinnhub({
      key: FINNHUB_KEY,
      company: {
        AAPL: [
          { headline: 'Apple to report quarterly earnings next week', hoursAgo: 2, source: 'Yahoo' },
          { headline: 'Apple to report quarterly earnings next week', hoursAgo: 1, source: 'Reuters' },
          { headline: 'Stocks to watch today: Nvidia, Tesla, Walmart', hoursAgo: 3 },
          { headline: 'Apple unveils new MacBook lineup', hoursAgo: 30, summary: 'Apple showed three models.' },
        ],
      },
      crypto: [
        { headline: 'Bitcoin climbs above $100,000 as ETF inflows return', hoursAgo: 4, source: 'CoinDesk' },
        { headline: 'Ether options traders turn cautious', hoursAgo: 5 },
      ],
    }),
    startDataDragon(),
  ]);
  live = { upbit: upbit.url, ecb: ecb.url, twelvedata: twelve.url, finnhub: finnhub.url, ddragon: dragon.url };
  const nowhere = await unreachableUrl();
  offline = { upbit: nowhere, ecb: nowhere, twelvedata: nowhere, finnhub: nowhere, ddragon: nowhere };
});

afterAll(async () => {
  await Promise.all(running.map((service) => service.stop()));
  await Promise.all([upbit, ecb, twelve, finnhub, dragon].map((fake) => fake?.close()));
});

describe('market data from the outside sources', () => {
  it('prices coins from Upbit and shares from Twelve Data with the ECB rate, keys never leaving the service', async () => {
    const service = await serviceWith(live);
    const client = await holder(service, [BITCOIN, APPLE]);
    const data = await quotes(client);

    const today = data.quotes[String(BITCOIN)].date;
    const btc = upbitClose('KRW-BTC', today);
    const before = upbitClose('KRW-BTC', dayKey(Date.parse(today) - DAY));
    expect(data.quotes[String(BITCOIN)]).toMatchObject({ price: btc, date: today, source: 'Upbit', stale: false });
    expect(data.quotes[String(BITCOIN)].changePct).toBeCloseTo(((btc - before) / before) * 100, 2);
    expect(data.quotes[String(APPLE)]).toMatchObject({ price: 268.56, changePct: 0.42, source: 'Twelve Data' });
    expect(data.fx).toMatchObject({ rate: 1465.79, source: 'ECB', stale: false });
    expect(data).toMatchObject({ missing: [], sample: false });
    expect(data.source).not.toContain('샘플');
    for (const name of ['Upbit', 'Twelve Data', 'ECB']) expect(data.source).toContain(name);

    // The keys travel in headers only: never in an address, an answer or the service's output.
    const quoteRequest = twelve.requests.find((r) => r.path === '/quote')!;
    expect(quoteRequest.headers.authorization).toBe(`apikey ${TWELVE_KEY}`);
    for (const request of [...twelve.requests, ...upbit.requests, ...ecb.requests])
      expect([...request.query.keys()]).not.toEqual(expect.arrayContaining(['apikey', 'token']));
    // Upbit allows requests that carry an Origin header once in ten seconds: the service sends none.
    expect(upbit.requests.every((r) => r.headers.origin === undefined)).toBe(true);
    for (const key of [TWELVE_KEY, FINNHUB_KEY]) {
      expect(JSON.stringify(data)).not.toContain(key);
      expect(service.errorOutput()).not.toContain(key);
    }
  });

  it('without keys answers no_key for shares, while coins keep their real prices', async () => {
    const service = await serviceWith(live, { keys: false });
    const client = await holder(service, [BITCOIN, APPLE]);
    const data = await quotes(client);
    expect(data.quotes[String(BITCOIN)].price).toBe(upbitClose('KRW-BTC', data.quotes[String(BITCOIN)].date));
    expect(data.quotes[String(APPLE)]).toBeUndefined();
    expect(data.missing).toEqual([{ instrument_id: APPLE, reason: 'no_key' }]);
    expect(data.sample).toBe(false);

    const synced = await sync(client, APPLE);
    expect(synced.candles).toMatchObject({ added: 0, missing: 'no_key' });
    expect(synced.news).toMatchObject({ added: 0, missing: 'no_key' });
  });

  it('fills a coin without candles page by page, and a second sync fetches nothing again', async () => {
    const service = await serviceWith(live);
    const client = await holder(service, [ETHEREUM]);
    const before = upbit.requests.length;
    const first = await sync(client, ETHEREUM);
    // Ethereum has traded for 300 days on the fake exchange: 200 bars, then the last 100.
    expect(first.candles).toMatchObject({ added: 300, source: 'Upbit' });
    expect(first).toMatchObject({ sample: false, samples: [] });
    const pages = upbit.requests.slice(before).filter((r) => r.path === '/v1/candles/days');
    expect(pages.map((r) => r.query.get('count'))).toEqual(['200', '200']);
    expect(pages[0]!.query.get('to')).toBeNull();
    const today = Date.parse(first.candles.to);
    expect(pages[1]!.query.get('to')).toBe(`${dayKey(today - 199 * DAY)}T00:00:00Z`);

    const { data: rows } = await client
      .from('candles_daily')
      .select('date, close')
      .eq('instrument_id', ETHEREUM)
      .order('date', { ascending: true })
      .limit(1000);
    expect(rows).toHaveLength(300);
    expect(rows![0]!.date).toBe(dayKey(today - 299 * DAY));
    expect(rows!.at(-1)).toEqual({ date: first.candles.to, close: upbitClose('KRW-ETH', first.candles.to) });

    const again = await sync(client, ETHEREUM);
    expect(again.candles.added).toBe(0);
  });

  it('stores company news with the relevance, duplicate and importance marks, and coin news matched to the coin', async () => {
    const service = await serviceWith(live);
    const client = await holder(service, [APPLE, BITCOIN]);
    const apple = await sync(client, APPLE);
    expect(apple.news).toMatchObject({ added: 4, source: 'Finnhub' });
    const request = finnhub.requests.find((r) => r.path === '/api/v1/company-news')!;
    expect(request.headers['x-finnhub-token']).toBe(FINNHUB_KEY);
    expect(request.query.get('from')).toBe(dayKey(Date.parse(request.query.get('to')!) - 7 * DAY));

    const { data: news } = await client
      .from('news_items')
      .select('title, summary, source, relevant, duplicate, importance, event')
      .eq('instrument_id', APPLE)
      .order('published_at', { ascending: true });
    expect(news).toEqual([
      { title: 'Apple unveils new MacBook lineup', summary: null, source: 'Yahoo', relevant: true, duplicate: false, importance: 'normal', event: 'product' },
      { title: 'Stocks to watch today: Nvidia, Tesla, Walmart', summary: null, source: 'Yahoo', relevant: false, duplicate: false, importance: 'normal', event: null },
      { title: 'Apple to report quarterly earnings next week', summary: null, source: 'Yahoo', relevant: true, duplicate: false, importance: 'high', event: 'earnings' },
      { title: 'Apple to report quarterly earnings next week', summary: null, source: 'Reuters', relevant: true, duplicate: true, importance: 'high', event: 'earnings' },
    ]);

    const bitcoin = await sync(client, BITCOIN);
    expect(bitcoin.news.added).toBe(1);
    const { data: coin } = await client.from('news_items').select('title, source').eq('instrument_id', BITCOIN);
    expect(coin).toEqual([{ title: 'Bitcoin climbs above $100,000 as ETF inflows return', source: 'CoinDesk' }]);
  });

  it('follows no redirect of a source that needs a key, so the key never reaches another address', async () => {
    const elsewhere = await startRecorder();
    const service = await serviceWith(live);
    const client = await holder(service, [TESLA]);
    for (const source of [twelve, finnhub]) {
      source.mode = 'moved';
      source.movedTo = elsewhere.url;
    }
    try {
      const synced = await sync(client, TESLA);
      const data = await quotes(client);
      expect(elsewhere.requests).toEqual([]);
      expect(synced).toMatchObject({ candles: { added: 0 }, news: { added: 0 }, sample: false });
      expect(data.quotes[String(TESLA)]).toBeUndefined();
      expect(data.missing).toEqual([expect.objectContaining({ instrument_id: TESLA, reason: 'no_price' })]);
    } finally {
      twelve.mode = 'ok';
      finnhub.mode = 'ok';
      await elsewhere.close();
    }
  });

  it('keeps to a rate limit: no made-up price, and a stored real close stands in as stale', async () => {
    const service = await serviceWith(live);
    const client = await holder(service, [TESLA]);
    const filled = await sync(client, TESLA);
    expect(filled.candles.added).toBeGreaterThan(500);
    twelve.mode = 'limited';
    upbit.mode = 'limited';
    try {
      const data = await quotes(client);
      // The last stored real close, said to be old; never a generated one.
      expect(data.quotes[String(TESLA)]).toMatchObject({ source: 'Twelve Data', stale: true });
      expect(data.sample).toBe(false);

      const coins = await holder(service, [BITCOIN]);
      const limited = await quotes(coins);
      expect(limited.quotes).toEqual({});
      expect(limited.missing).toEqual([{ instrument_id: BITCOIN, reason: 'no_price', detail: 'rate_limited' }]);
    } finally {
      twelve.mode = 'ok';
      upbit.mode = 'ok';
    }
  });

  it('answers without waiting for a slow source, and other requests go on meanwhile', async () => {
    const service = await serviceWith(live, { wait: 8000 });
    const shares = await holder(service, [APPLE]);
    const coins = await holder(service, [BITCOIN]);
    twelve.mode = 'held';
    try {
      let slowAnswered = false;
      const slowAnswer = quotes(shares).then((data) => {
        slowAnswered = true;
        return data;
      });
      await expect.poll(() => twelve.held()).toBeGreaterThan(0);
      // While that answer waits for Twelve Data, writes, the other functions and their sources go on.
      const { error } = await coins
        .from('trades')
        .insert({ instrument_id: BITCOIN, side: 'buy', quantity: 1, price: 100, traded_at: new Date().toISOString() });
      expect(error).toBeNull();
      const fast = await quotes(coins);
      expect(fast.quotes[String(BITCOIN)].source).toBe('Upbit');
      const champions = await gameInfo(coins, 'op=champions');
      expect(champions.champions).toHaveLength(3);
      expect(slowAnswered).toBe(false);

      const slow = await slowAnswer;
      // The answer came while Twelve Data still held the request.
      expect(twelve.held()).toBeGreaterThan(0);
      expect(slow.quotes).toEqual({});
      expect(slow.missing).toEqual([{ instrument_id: APPLE, reason: 'no_price', detail: 'pending' }]);
    } finally {
      twelve.mode = 'ok';
      twelve.release();
    }
    // Once it answers, the next call has the real price.
    const later = await quotes(shares);
    expect(later.quotes[String(APPLE)]).toMatchObject({ price: 268.56, source: 'Twelve Data' });
  });

  it('takes an answer of another shape or with impossible values as that source failing, and lives on', async () => {
    const service = await serviceWith(live);
    const shares = await holder(service, [TESLA]);
    expect((await sync(shares, TESLA)).candles.added).toBeGreaterThan(500);
    const coins = await holder(service, [BITCOIN]);
    const today = todayKey();
    upbit.tamper = (request) =>
      request.path === '/v1/ticker'
        ? { body: [{ market: 'KRW-BTC', trade_date: Number(today.replaceAll('-', '')), trade_price: 1e308 }] }
        : {
            body: [
              { market: 'KRW-BTC', candle_date_time_utc: `${today}T00:00:00`, opening_price: -5, high_price: 1, low_price: 2, trade_price: -1 },
            ],
          };
    // Twelve Data's error object with a code in text and a message in a list, on an HTTP 200 as it sends them.
    twelve.tamper = () => ({ body: { code: 'E500', message: ['Internal', 'error'], status: 'error' } });
    try {
      const shareQuotes = await quotes(shares);
      // The last stored real close, said to be old.
      expect(shareQuotes.quotes[String(TESLA)]).toMatchObject({ source: 'Twelve Data', stale: true });
      const coinQuotes = await quotes(coins);
      expect(coinQuotes.quotes).toEqual({});
      expect(coinQuotes.missing).toEqual([{ instrument_id: BITCOIN, reason: 'no_price', detail: 'bad_answer' }]);
      const coinSync = await sync(coins, BITCOIN);
      expect(coinSync.candles.added).toBe(0);
    } finally {
      upbit.tamper = undefined;
      twelve.tamper = undefined;
    }
    expect(service.process.exitCode).toBeNull();
    expect(service.process.signalCode).toBeNull();
    // The next look at the sources finds them well again.
    const recovered = await quotes(coins);
    expect(recovered.quotes[String(BITCOIN)]).toMatchObject({ source: 'Upbit', stale: false });
  });

  it('offline answers the generated data marked as a sample, and real data replaces it once online', async () => {
    const dataDir = freshDataDir();
    const away = await serviceWith(offline, { dataDir });
    const client = await holder(away, [BITCOIN, APPLE]);
    const data = await quotes(client);
    expect(data.quotes[String(BITCOIN)]).toMatchObject({ sample: true });
    expect(data.quotes[String(APPLE)]).toMatchObject({ sample: true });
    expect(data.fx).toMatchObject({ sample: true });
    expect(data.sample).toBe(true);
    expect(data.source).toContain('샘플');
    expect(data.samples[String(BITCOIN)]).toEqual(['price', 'candles']);

    const synced = await sync(client, BITCOIN);
    expect(synced).toMatchObject({ sample: true, samples: ['candles', 'news'] });
    expect(synced.candles.source).toContain('샘플');
    expect(away.errorOutput()).toContain('Upbit');
    await away.stop();

    const back = await serviceWith(live, { dataDir });
    const { client: again } = await signedUpClient(back);
    const real = await sync(again, BITCOIN);
    expect(real).toMatchObject({ sample: false, samples: [], candles: { source: 'Upbit' }, news: { source: 'Finnhub' } });
    const { data: rows } = await again
      .from('candles_daily')
      .select('date, close')
      .eq('instrument_id', BITCOIN)
      .order('date', { ascending: false })
      .limit(1000);
    // Every generated bar is gone: 801 days from the fake exchange, each with its own close.
    expect(rows).toHaveLength(801);
    for (const row of rows!.slice(0, 30)) expect(row.close).toBe(upbitClose('KRW-BTC', row.date));
    const { data: news } = await again.from('news_items').select('url').eq('instrument_id', BITCOIN);
    expect(news!.every((item) => !item.url.includes('news.example.com'))).toBe(true);
  });
  it('offline without keys prices the demo’s shares at the close their sample charts end on', async () => {
    // A fresh install: no key file, nothing reachable, the demo account with its stored sample candles.
    const service = await serviceWith(offline, { keys: false, seedDemo: true });
    const client = clientFor(service);
    const { error } = await client.auth.signInWithPassword(service.demo!);
    expect(error).toBeNull();
    const data = await quotes(client);
    for (const instrument of [APPLE, TESLA]) {
      const { data: last } = await client
        .from('candles_daily')
        .select('date, close')
        .eq('instrument_id', instrument)
        .order('date', { ascending: false })
        .limit(1);
      expect(data.quotes[String(instrument)]).toMatchObject({ price: last![0]!.close, date: last![0]!.date, sample: true });
      expect(data.samples[String(instrument)]).toEqual(expect.arrayContaining(['price', 'candles']));
    }
    // The answer still says that a key would bring real share prices.
    expect(data.missing).toEqual(expect.arrayContaining([{ instrument_id: APPLE, reason: 'no_key' }]));
    expect(data.sample).toBe(true);
    expect(data.source).toContain('샘플');
  });
});

describe('game data from Data Dragon', () => {
  it('answers the current patch, then serves it stale when Data Dragon is down', async () => {
    const dataDir = freshDataDir();
    const started = Date.now();
    const first = await serviceWith(live, { dataDir });
    const { client } = await signedUpClient(first);
    const list = await gameInfo(client, 'op=champions');
    expect(list.champions).toEqual([
      { id: 'Ahri', key: 'Ahri', name: '아리', nameEn: 'Ahri' },
      { id: 'Aatrox', key: 'Aatrox', name: '아트록스', nameEn: 'Aatrox' },
      { id: 'MonkeyKing', key: 'MonkeyKing', name: '오공', nameEn: 'Wukong' },
    ]);
    expect(list).toMatchObject({ source: `Riot Data Dragon ${DRAGON_VERSION}`, stale: false });
    // Fetched by this service, between its start and this answer (a second's allowance for a stamp kept to
    // whole seconds).
    expect(Date.parse(list.fetchedAt)).toBeGreaterThanOrEqual(started - 1000);
    expect(Date.parse(list.fetchedAt)).toBeLessThanOrEqual(Date.now());

    const wukong = await gameInfo(client, 'op=champion&champion=monkeyking');
    expect(wukong.info.passive.name).toBe('돌 피부');
    expect(wukong.info.spells.map((s: { key: string }) => s.key)).toEqual(['Q', 'W', 'E', 'R']);
    expect(wukong.info.spells[0]).toMatchObject({ name: '파쇄격', cooldown: [9, 8.5, 8, 7.5, 7] });
    expect(wukong.info.spells[0].desc).toContain('<physicalDamage>');
    expect(wukong.build.coreItems.length).toBeGreaterThan(0);
    // The build has no public source: the stamp says it is the sample data's.
    expect(wukong.source).toBe(`Riot Data Dragon ${DRAGON_VERSION} · 빌드는 샘플 데이터`);

    const items = await gameInfo(client, 'op=items');
    expect(items.items.map((i: { name: string; gold: number }) => `${i.name} ${i.gold}`)).toEqual([
      '장화 300',
      '체력 물약 50',
      '라바돈의 죽음모자 3600',
    ]);
    const augments = await gameInfo(client, 'op=augments&champion=Ahri');
    expect(augments.source).toContain('샘플');
    expect(augments.augments.length).toBeGreaterThan(0);
    await first.stop();

    const down = await serviceWith(offline, { dataDir });
    const { client: later } = await signedUpClient(down);
    const stale = await gameInfo(later, 'op=champions');
    expect(stale).toMatchObject({ source: `Riot Data Dragon ${DRAGON_VERSION}`, stale: true, fetchedAt: list.fetchedAt });
    expect(stale.champions).toEqual(list.champions);
    const staleSkills = await gameInfo(later, 'op=champion&champion=Ahri');
    expect(staleSkills).toMatchObject({ stale: true });
    expect(staleSkills.info.spells[3].cooldown).toEqual([130, 115, 100]);
  });

  it('leaves out fields of another type, and refuses a file far past the real one for the sample data', async () => {
    const files = dragonFiles();
    const version = `/cdn/${DRAGON_VERSION}/data`;
    const items = files[`${version}/ko_KR/item.json`] as { data: Record<string, { maps: object; gold: object }> };
    items.data['1001']!.maps = { '12': 'true' };
    items.data['2003']!.gold = { purchasable: 'yes', total: 50 };
    const full = files[`${version}/ko_KR/championFull.json`] as { data: Record<string, Record<string, unknown>> };
    full.data.Ahri!.passive = '정기 흡수';
    full.data.Ahri!.tags = 'Mage';
    const odd = await startDataDragon(files);
    try {
      const service = await serviceWith({ ...offline, ddragon: odd.url });
      const { client } = await signedUpClient(service);
      const shop = await gameInfo(client, 'op=items');
      expect(shop).toMatchObject({ source: `Riot Data Dragon ${DRAGON_VERSION}`, stale: false });
      expect(shop.items.map((i: { name: string }) => i.name)).toEqual(['라바돈의 죽음모자']);
      const ahri = await gameInfo(client, 'op=champion&champion=Ahri');
      expect(ahri.info.passive.name).toBe('');
      expect(service.process.exitCode).toBeNull();
    } finally {
      await odd.close();
    }

    // 54 MB once took the service to 861 MB; a file some times the real one's size is refused whole.
    const huge = dragonFiles();
    const champions = huge[`${version}/ko_KR/championFull.json`] as { data: Record<string, { lore: string }> };
    champions.data.Ahri!.lore = 'x'.repeat(9 * 1024 * 1024);
    const big = await startDataDragon(huge);
    try {
      const service = await serviceWith({ ...offline, ddragon: big.url });
      const { client } = await signedUpClient(service);
      const list = await gameInfo(client, 'op=champions');
      expect(list.source).toContain('샘플');
      expect(list.champions.length).toBeGreaterThan(150);
      expect(service.errorOutput()).toContain('Data Dragon');
    } finally {
      await big.close();
    }
  });

  it('with nothing kept and Data Dragon down, answers the bundled sample data under its own stamp', async () => {
    const service = await serviceWith(offline);
    const { client } = await signedUpClient(service);
    const list = await gameInfo(client, 'op=champions');
    expect(list.source).toContain('샘플');
    expect(list.stale).toBe(false);
    expect(list.champions.length).toBeGreaterThan(150);
  });
});
