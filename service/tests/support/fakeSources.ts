// Fake outside sources on local sockets for the market and game functions: Upbit's quotation API, the
// ECB's daily reference rates, Twelve Data, Finnhub and Riot's Data Dragon. Each answers the paths and
// the field sets its real service documents (error bodies and rate-limit answers included), records
// every request it gets, and can be made to refuse, limit, or hold an answer until released.

import { chmodSync, mkdtempSync, writeFileSync } from 'node:fs';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export interface Recorded {
  path: string;
  query: URLSearchParams;
  headers: IncomingMessage['headers'];
}

export interface Reply {
  status?: number;
  body: unknown;
  type?: string;
  headers?: Record<string, string>;
}

export type Mode = 'ok' | 'limited' | 'refusing' | 'held' | 'moved';

export interface FakeSource {
  url: string;
  requests: Recorded[];
  mode: Mode;
  /** Where the source sends its callers while the mode is 'moved' (a 302 to the same path there). */
  movedTo: string;
  /** A broken source: answers in place of the usual one while the mode is 'ok', unless it gives undefined. */
  tamper?: (request: Recorded) => Reply | undefined;
  /** Requests waiting while the mode is 'held'. */
  held(): number;
  /** Answers every held request as the source normally would. */
  release(): void;
  close(): Promise<void>;
}

type Answer = (request: Recorded) => Reply;

async function startFake(answer: Answer, failure: (mode: Mode) => Reply): Promise<FakeSource> {
  const waiting: Array<() => void> = [];
  const send = (response: ServerResponse, reply: Reply) => {
    const text = typeof reply.body === 'string' ? reply.body : JSON.stringify(reply.body);
    response.writeHead(reply.status ?? 200, {
      'content-type': reply.type ?? 'application/json; charset=utf-8',
      ...reply.headers,
    });
    response.end(text);
  };
  const fake: FakeSource = {
    url: '',
    requests: [],
    mode: 'ok',
    movedTo: '',
    held: () => waiting.length,
    release: () => {
      for (const go of waiting.splice(0)) go();
    },
    close: () =>
      new Promise<void>((done) => {
        fake.release();
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
  const server: Server = createServer((request, response) => {
    const address = new URL(request.url ?? '/', 'http://fake');
    const recorded = { path: address.pathname, query: address.searchParams, headers: request.headers };
    fake.requests.push(recorded);
    if (fake.mode === 'held') {
      waiting.push(() => send(response, answer(recorded)));
      return;
    }
    if (fake.mode === 'moved') {
      send(response, { status: 302, body: '', headers: { location: fake.movedTo + (request.url ?? '/') } });
      return;
    }
    send(response, fake.mode === 'ok' ? (fake.tamper?.(recorded) ?? answer(recorded)) : failure(fake.mode));
  });
  await new Promise<void>((listening) => server.listen(0, '127.0.0.1', () => listening()));
  fake.url = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return fake;
}

/** A server that answers every request with an empty object and records it: where a redirect leads. */
export function startRecorder(): Promise<FakeSource> {
  return startFake(
    () => ({ body: {} }),
    () => ({ body: {} }),
  );
}

/** An address where nothing listens: a source that cannot be reached. */
export async function unreachableUrl(): Promise<string> {
  const server = createServer();
  await new Promise<void>((listening) => server.listen(0, '127.0.0.1', () => listening()));
  const { port } = server.address() as AddressInfo;
  await new Promise<void>((closed) => server.close(() => closed()));
  return `http://127.0.0.1:${port}`;
}

const DAY = 86_400_000;

/** The service's arguments that send each named source to its fake. */
export function sourceArgs(urls: Record<string, string>): string[] {
  return Object.entries(urls).flatMap(([name, url]) => ['--source', `${name}=${url}`]);
}

/** A key file with this text (`name=key` lines), readable by its owner only as the service requires. */
export function sourceKeyFile(text: string): string {
  const path = join(mkdtempSync(join(tmpdir(), 'neugeut-keys-')), 'api-keys');
  writeFileSync(path, text);
  chmodSync(path, 0o600);
  return path;
}

export function dayKey(at: number): string {
  return new Date(at).toISOString().slice(0, 10);
}

export function todayKey(): string {
  return dayKey(Date.now());
}

/** The fake's daily close of a market on a day: a plain rise, so any bar can be checked on its own. */
export function upbitClose(market: string, day: string): number {
  const base = market === 'KRW-BTC' ? 100_000_000 : 3_000;
  const index = Math.round(Date.parse(`${day}T00:00:00Z`) / DAY) % 1000;
  return base + index * (base / 1000);
}

// ---------------------------------------------------------------------------------------------------
// Upbit: /v1/ticker?markets=…, /v1/candles/days?market=…&count=…&to=…

export interface UpbitOptions {
  /** Markets the exchange lists, with how many days each has traded. */
  markets: Record<string, number>;
}

export function startUpbit(options: UpbitOptions): Promise<FakeSource> {
  const remaining = { 'remaining-req': 'group=default; min=1800; sec=9' };
  const notFound: Reply = { status: 404, body: { error: { name: '404', message: 'Code not found' } } };
  return startFake(
    (request) => {
      if (request.path === '/v1/ticker') {
        const markets = (request.query.get('markets') ?? '').split(',');
        if (markets.some((market) => !(market in options.markets))) return notFound;
        const today = todayKey();
        const yesterday = dayKey(Date.now() - DAY);
        return {
          headers: remaining,
          body: markets.map((market) => {
            const price = upbitClose(market, today);
            const previous = upbitClose(market, yesterday);
            return {
              market,
              trade_date: today.replaceAll('-', ''),
              trade_time: '031502',
              trade_date_kst: today.replaceAll('-', ''),
              trade_time_kst: '121502',
              trade_timestamp: Date.now(),
              opening_price: previous,
              high_price: price * 1.01,
              low_price: previous * 0.99,
              trade_price: price,
              prev_closing_price: previous,
              change: 'RISE',
              change_price: price - previous,
              change_rate: (price - previous) / previous,
              signed_change_price: price - previous,
              signed_change_rate: (price - previous) / previous,
              trade_volume: 0.01,
              acc_trade_price: 1.2e11,
              acc_trade_price_24h: 2.5e11,
              acc_trade_volume: 890.1,
              acc_trade_volume_24h: 1800.2,
              highest_52_week_price: price * 1.2,
              highest_52_week_date: '2025-10-06',
              lowest_52_week_price: price * 0.7,
              lowest_52_week_date: '2025-04-07',
              timestamp: Date.now(),
            };
          }),
        };
      }
      if (request.path === '/v1/candles/days') {
        const market = request.query.get('market') ?? '';
        if (!(market in options.markets)) return notFound;
        const count = Number(request.query.get('count') ?? '1');
        if (!Number.isInteger(count) || count < 1 || count > 200)
          return { status: 400, body: { error: { name: 'invalid_parameter_error', message: 'count' } } };
        const to = request.query.get('to');
        const end = to ? Date.parse(to) - DAY : Date.parse(`${todayKey()}T00:00:00Z`);
        const first = Date.parse(`${todayKey()}T00:00:00Z`) - (options.markets[market]! - 1) * DAY;
        const bars = [];
        for (let at = end; at >= first && bars.length < count; at -= DAY) {
          const day = dayKey(at);
          const close = upbitClose(market, day);
          bars.push({
            market,
            candle_date_time_utc: `${day}T00:00:00`,
            candle_date_time_kst: `${day}T09:00:00`,
            opening_price: close * 0.99,
            high_price: close * 1.02,
            low_price: close * 0.98,
            trade_price: close,
            timestamp: at + DAY - 1,
            candle_acc_trade_price: close * 1000,
            candle_acc_trade_volume: 1000,
            prev_closing_price: close * 0.99,
            change_price: close * 0.01,
            change_rate: 0.01,
          });
        }
        return { headers: remaining, body: bars };
      }
      return notFound;
    },
    (mode) =>
      mode === 'limited'
        ? { status: 429, body: { error: { name: 'too_many_requests', message: 'Too many API requests.' } } }
        : { status: 500, body: { error: { name: 'server_error', message: 'Internal Server Error' } } },
  );
}

// ---------------------------------------------------------------------------------------------------
// ECB: /stats/eurofxref/eurofxref-daily.xml

export function startEcb(rates: { day: string; usd: string; krw: string }): Promise<FakeSource> {
  return startFake(
    (request) =>
      request.path === '/stats/eurofxref/eurofxref-daily.xml'
        ? {
            type: 'text/xml',
            body: `<?xml version="1.0" encoding="UTF-8"?>
<gesmes:Envelope xmlns:gesmes="http://www.gesmes.org/xml/2002-08-01" xmlns="http://www.ecb.int/vocabulary/2002-08-01/eurofxref">
	<gesmes:subject>Reference rates</gesmes:subject>
	<gesmes:Sender>
		<gesmes:name>European Central Bank</gesmes:name>
	</gesmes:Sender>
	<Cube>
		<Cube time='${rates.day}'>
			<Cube currency='USD' rate='${rates.usd}'/>
			<Cube currency='JPY' rate='180.20'/>
			<Cube currency='GBP' rate='0.88020'/>
			<Cube currency='KRW' rate='${rates.krw}'/>
			<Cube currency='ZAR' rate='19.9347'/>
		</Cube>
	</Cube>
</gesmes:Envelope>`,
          }
        : { status: 404, type: 'text/html', body: '<html><body>Not Found</body></html>' },
    () => ({ status: 503, type: 'text/html', body: '<html><body>Service Unavailable</body></html>' }),
  );
}

// ---------------------------------------------------------------------------------------------------
// Twelve Data: /quote?symbol=A,B, /time_series?symbol=…&interval=1day&start_date=…; key in the
// Authorization header ("apikey KEY").

export interface TwelveDataOptions {
  key: string;
  /** Symbols it knows, with their close and today's change in percent. */
  quotes: Record<string, { close: number; change: number }>;
}

function twelveError(code: number, message: string): Reply {
  return { status: code, body: { code, message, status: 'error' } };
}

export function startTwelveData(options: TwelveDataOptions): Promise<FakeSource> {
  const quoteOf = (symbol: string) => {
    const known = options.quotes[symbol];
    if (!known)
      return twelveError(404, `**symbol** not found: ${symbol}. Please specify it correctly according to API Documentation.`);
    const previous = known.close / (1 + known.change / 100);
    return {
      body: {
        symbol,
        name: `${symbol} Inc`,
        exchange: 'NASDAQ',
        mic_code: 'XNGS',
        currency: 'USD',
        datetime: todayKey(),
        timestamp: Math.floor(Date.now() / 1000),
        open: previous.toFixed(5),
        high: (known.close * 1.01).toFixed(5),
        low: (previous * 0.99).toFixed(5),
        close: known.close.toFixed(5),
        volume: '40424500',
        previous_close: previous.toFixed(5),
        change: (known.close - previous).toFixed(5),
        percent_change: known.change.toFixed(5),
        average_volume: '45000000',
        is_market_open: false,
        fifty_two_week: { low: '169.21000', high: '277.32000', range: '169.210000 - 277.320000' },
      },
    };
  };
  return startFake(
    (request) => {
      if (request.headers.authorization !== `apikey ${options.key}`)
        return twelveError(
          401,
          '**apikey** parameter is incorrect or not specified. You can get your free API key instantly following this link: https://twelvedata.com/pricing.',
        );
      const symbols = (request.query.get('symbol') ?? '').split(',').filter((s) => s !== '');
      if (request.path === '/quote') {
        // One symbol answers its quote (or its error, with that status); several, an object keyed by
        // symbol holding each one's quote or error object.
        if (symbols.length === 1) return quoteOf(symbols[0]!);
        return { body: Object.fromEntries(symbols.map((symbol) => [symbol, quoteOf(symbol).body])) };
      }
      if (request.path === '/time_series') {
        const known = options.quotes[symbols[0] ?? ''];
        if (!known) return twelveError(404, `**symbol** not found: ${symbols[0]}.`);
        const start = Date.parse(`${request.query.get('start_date')}T00:00:00Z`);
        const values = [];
        for (let at = Date.parse(`${todayKey()}T00:00:00Z`); at >= start; at -= DAY) {
          const weekday = new Date(at).getUTCDay();
          if (weekday === 0 || weekday === 6) continue;
          const close = known.close - (Date.parse(`${todayKey()}T00:00:00Z`) - at) / DAY / 100;
          values.push({
            datetime: dayKey(at),
            open: (close - 0.5).toFixed(5),
            high: (close + 1).toFixed(5),
            low: (close - 1).toFixed(5),
            close: close.toFixed(5),
            volume: '40000000',
          });
        }
        if (values.length === 0)
          return twelveError(400, 'No data is available on the specified dates. Try setting different start/end dates.');
        return {
          body: {
            meta: {
              symbol: symbols[0],
              interval: '1day',
              currency: 'USD',
              exchange_timezone: 'America/New_York',
              exchange: 'NASDAQ',
              mic_code: 'XNGS',
              type: 'Common Stock',
            },
            values,
            status: 'ok',
          },
        };
      }
      return twelveError(404, 'Not found');
    },
    (mode) =>
      mode === 'limited'
        ? twelveError(
            429,
            'You have run out of API credits for the current minute. 9 API credits were used, with the current limit being 8. Wait for the next minute or consider switching to a higher tier plan at https://twelvedata.com/pricing',
          )
        : twelveError(500, 'Internal server error'),
  );
}

// ---------------------------------------------------------------------------------------------------
// Finnhub: /api/v1/company-news?symbol=…&from=…&to=…, /api/v1/news?category=crypto; key in the
// X-Finnhub-Token header.

export interface FinnhubArticle {
  headline: string;
  summary?: string;
  source?: string;
  hoursAgo: number;
  url?: string;
}

export function finnhubItem(symbol: string, article: FinnhubArticle, id: number) {
  return {
    category: symbol === '' ? 'crypto' : 'company',
    datetime: Math.floor((Date.now() - article.hoursAgo * 3_600_000) / 1000),
    headline: article.headline,
    id,
    image: `https://image.example/${id}.jpg`,
    related: symbol,
    source: article.source ?? 'Yahoo',
    summary: article.summary ?? '',
    url: article.url ?? `https://news.example.org/${symbol || 'crypto'}/${id}`,
  };
}

export function startFinnhub(options: {
  key: string;
  company: Record<string, FinnhubArticle[]>;
  crypto: FinnhubArticle[];
}): Promise<FakeSource> {
  return startFake(
    (request) => {
      if (request.headers['x-finnhub-token'] !== options.key) return { status: 401, body: { error: 'Invalid API key.' } };
      if (request.path === '/api/v1/company-news') {
        const symbol = request.query.get('symbol') ?? '';
        return { body: (options.company[symbol] ?? []).map((article, i) => finnhubItem(symbol, article, 1000 + i)) };
      }
      if (request.path === '/api/v1/news' && request.query.get('category') === 'crypto')
        return { body: options.crypto.map((article, i) => finnhubItem('', article, 5000 + i)) };
      return { status: 404, body: { error: 'Not found' } };
    },
    (mode) =>
      mode === 'limited'
        ? { status: 429, body: { error: 'API limit reached. Please try again later. Remaining Limit: 0' } }
        : { status: 403, body: { error: "You don't have access to this resource." } },
  );
}

// ---------------------------------------------------------------------------------------------------
// Data Dragon: /api/versions.json, /cdn/<v>/data/ko_KR/championFull.json, en_US/champion.json,
// ko_KR/item.json

export const DRAGON_VERSION = '15.23.1';

function spell(name: string, description: string, cooldown: number[]) {
  return {
    id: name,
    name,
    description,
    tooltip: '{{ spellmodifierdescriptionappend }}',
    leveltip: { label: ['피해량'], effect: ['{{ basedamage }} -> {{ basedamageNL }}'] },
    maxrank: cooldown.length,
    cooldown,
    cooldownBurn: cooldown.join('/'),
    cost: cooldown.map(() => 50),
    costBurn: '50',
    costType: ' {{ abilityresourcename }}',
    maxammo: '-1',
    range: [600],
    rangeBurn: '600',
    image: { full: `${name}.png`, sprite: 'spell0.png', group: 'spell', x: 0, y: 0, w: 48, h: 48 },
    resource: '{{ cost }} {{ abilityresourcename }}',
  };
}

const CHAMPIONS = {
  Ahri: {
    name: '아리',
    en: 'Ahri',
    key: '103',
    tags: ['Mage', 'Assassin'],
    passive: ['정기 흡수', '아리가 적 챔피언을 처치하면 <healing>체력을 회복</healing>합니다.'],
    spells: [
      spell('현혹의 구슬', '구슬을 던졌다가 되돌려 <magicDamage>마법 피해</magicDamage>와 <trueDamage>고정 피해</trueDamage>를 입힙니다.', [7, 7, 7, 7, 7]),
      spell('여우불', '여우불 세 개가 주변 적을 공격합니다.', [9, 8, 7, 6, 5]),
      spell('매혹', '입맞춤을 날려 적을 <status>매혹</status>합니다.', [12, 12, 12, 12, 12]),
      spell('혼령 질주', '짧은 거리를 돌진하며 적에게 정기를 발사합니다.<br>세 번까지 쓸 수 있습니다.', [130, 115, 100]),
    ],
  },
  MonkeyKing: {
    name: '오공',
    en: 'Wukong',
    key: '62',
    tags: ['Fighter', 'Tank'],
    passive: ['돌 피부', '오공이 <attention>방어력</attention>과 체력 재생을 얻습니다.'],
    spells: [
      spell('파쇄격', '다음 기본 공격이 <physicalDamage>추가 물리 피해</physicalDamage>를 입힙니다.', [9, 8.5, 8, 7.5, 7]),
      spell('전사의 책략', '투명해지며 분신을 남깁니다.', [22, 20, 18, 16, 14]),
      spell('근두운 급습', '적에게 돌진합니다.', [8, 7.5, 7, 6.5, 6]),
      spell('선풍각', '회전하며 주변 적을 <status>공중으로 띄웁니다</status>.', [110, 100, 90]),
    ],
  },
  Aatrox: {
    name: '아트록스',
    en: 'Aatrox',
    key: '266',
    tags: ['Fighter'],
    passive: ['사신의 태세', '주기적으로 다음 기본 공격이 추가 피해를 입힙니다.'],
    spells: [
      spell('다르킨의 검', '대검을 내리찍습니다.', [14, 12, 10, 8, 6]),
      spell('지옥사슬', '사슬로 적을 끌어당깁니다.', [20, 18, 16, 14, 12]),
      spell('암흑 돌진', '앞으로 돌진합니다.', [9, 8, 7, 6, 5]),
      spell('세계의 종결자', '악마의 모습을 드러냅니다.', [120, 100, 80]),
    ],
  },
} as const;

export function dragonFiles(version = DRAGON_VERSION): Record<string, unknown> {
  const full = {
    type: 'champion',
    format: 'full',
    version,
    data: Object.fromEntries(
      Object.entries(CHAMPIONS).map(([id, c]) => [
        id,
        {
          id,
          key: c.key,
          name: c.name,
          title: '',
          image: { full: `${id}.png` },
          skins: [{ id: `${c.key}000`, num: 0, name: 'default', chromas: false }],
          lore: '',
          blurb: '',
          allytips: [],
          enemytips: [],
          tags: c.tags,
          partype: '마나',
          info: { attack: 3, defense: 4, magic: 8, difficulty: 5 },
          stats: { hp: 590, hpperlevel: 104 },
          spells: c.spells,
          passive: { name: c.passive[0], description: c.passive[1], image: { full: `${id}_P.png` } },
          recommended: [],
        },
      ]),
    ),
    keys: Object.fromEntries(Object.entries(CHAMPIONS).map(([id, c]) => [c.key, id])),
  };
  const english = {
    type: 'champion',
    format: 'standAloneComplex',
    version,
    data: Object.fromEntries(
      Object.entries(CHAMPIONS).map(([id, c]) => [id, { version, id, key: c.key, name: c.en, title: '', tags: c.tags }]),
    ),
  };
  const item = (name: string, total: number, maps: Record<string, boolean>, extra: object = {}) => ({
    name,
    description: `<mainText><stats>${name}</stats><br><passive>고유</passive></mainText><br>`,
    colloq: ';',
    plaintext: '',
    image: { full: 'item.png' },
    gold: { base: total, purchasable: true, total, sell: Math.round(total * 0.7) },
    tags: [],
    maps,
    stats: {},
    ...extra,
  });
  const items = {
    type: 'item',
    version,
    basic: {},
    data: {
      '1001': item('장화', 300, { '11': true, '12': true, '30': false }),
      '2003': item('체력 물약', 50, { '11': true, '12': true }),
      '3089': item('라바돈의 죽음모자', 3600, { '11': true, '12': true }),
      '3340': item('투명 와드', 0, { '11': true, '12': false }),
      '7003': item('오른의 걸작', 3300, { '12': true }, { requiredAlly: 'Ornn', inStore: false }),
      '223089': item('라바돈의 죽음모자', 3600, { '12': true, '30': true }),
      '443089': item('아레나 전용', 2000, { '12': false, '30': true }),
    },
    groups: [],
    tree: [],
  };
  return {
    '/api/versions.json': [version, '15.22.1', '15.21.1'],
    [`/cdn/${version}/data/ko_KR/championFull.json`]: full,
    [`/cdn/${version}/data/en_US/champion.json`]: english,
    [`/cdn/${version}/data/ko_KR/item.json`]: items,
  };
}

export function startDataDragon(files = dragonFiles()): Promise<FakeSource> {
  return startFake(
    (request) =>
      request.path in files
        ? { body: files[request.path] }
        : { status: 403, type: 'application/xml', body: '<Error><Code>AccessDenied</Code></Error>' },
    () => ({ status: 503, type: 'text/html', body: '<html>Service Unavailable</html>' }),
  );
}
