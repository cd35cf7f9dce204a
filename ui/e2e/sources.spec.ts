import {
  dayKey,
  sourceArgs,
  sourceKeyFile,
  startDataDragon,
  startEcb,
  startFinnhub,
  startTwelveData,
  startUpbit,
} from '../../service/tests/support/fakeSources';
import { FakeHost, GamePage } from './models/game';
import { ChartCardModel, InvestPage } from './models/invest';
import { clientAs, startApp, type App } from './support/app';
import { expect, test as base } from './support/fixtures';

// The pages over the service reaching its outside sources (fakes on local sockets that speak their
// protocols), with keys: real figures carry no sample label, and the game tabs show the current patch.

const TWELVE_KEY = 'td-e2e-key-90b1';
const FINNHUB_KEY = 'fh-e2e-key-3c7d';
const BITCOIN = 1;
const APPLE = 101;

const test = base.extend<object, { app: App }>({
  app: [
    async ({}, use) => {
      const fakes = await Promise.all([
        startUpbit({ markets: { 'KRW-BTC': 400 } }),
        startEcb({ day: dayKey(Date.now() - 86_400_000), usd: '1.1580', krw: '1697.39' }),
        startTwelveData({ key: TWELVE_KEY, quotes: { AAPL: { close: 268.56, change: 0.41879 } } }),
        startFinnhub({
          key: FINNHUB_KEY,
          company: { AAPL: [{ headline: 'Apple unveils new MacBook lineup', hoursAgo: 3, source: 'Reuters' }] },
          crypto: [{ headline: 'Bitcoin climbs as ETF inflows return', hoursAgo: 2, source: 'CoinDesk' }],
        }),
        startDataDragon(),
      ]);
      const [upbit, ecb, twelvedata, finnhub, ddragon] = fakes;
      const app = await startApp({
        sampleData: false,
        serviceArgs: [
          ...sourceArgs({ upbit: upbit.url, ecb: ecb.url, twelvedata: twelvedata.url, finnhub: finnhub.url, ddragon: ddragon.url }),
          '--source-key-file',
          sourceKeyFile(`twelve_data=${TWELVE_KEY}\nfinnhub=${FINNHUB_KEY}\n`),
        ],
      });
      await use(app);
      await app.stop();
      await Promise.all(fakes.map((fake) => fake.close()));
    },
    { scope: 'worker', timeout: 180_000 },
  ],
});

test('the investment page shows the sources’ prices, rate, candles and news without a sample label', async ({
  page,
  app,
  onboardedAccount,
  signIn,
}, testInfo) => {
  const { client } = await clientAs(app, onboardedAccount);
  const { error } = await client.from('trades').insert([
    { instrument_id: BITCOIN, side: 'initial', quantity: 0.01, price: 90_000_000, fee: 0, traded_at: '2025-06-02T01:00:00Z' },
    { instrument_id: APPLE, side: 'initial', quantity: 2, price: 200, fee: 0, traded_at: '2025-06-02T01:00:00Z' },
  ]);
  expect(error).toBeNull();
  await page.setViewportSize({ width: 1440, height: 1000 });
  await signIn(page, onboardedAccount);
  const invest = new InvestPage(page);
  await invest.open();
  // The quotes call also fetches the holdings' news behind its answer; the next look shows it.
  await expect
    .poll(async () => (await client.from('news_items').select('title').eq('instrument_id', BITCOIN)).data)
    .toEqual([{ title: 'Bitcoin climbs as ETF inflows return' }]);
  await page.reload();
  await invest.open();

  await expect(invest.holding('비트코인').locator('.holdings__news')).toHaveText('소식 1');
  await expect(invest.statValue('환율 (ECB 기준)')).toHaveText('1달러 = 1,465.79원');
  await expect(invest.holding('애플')).toContainText('+0.42%');
  await expect(invest.holdings.locator('.holdings__figure', { hasText: '—' })).toHaveCount(0);
  await expect(invest.root.locator('.invest__sample')).toHaveCount(0);

  const chart = new ChartCardModel(page);
  await expect(chart.root.getByRole('heading', { name: '비트코인' })).toBeVisible();
  await expect(chart.chart.locator('canvas').first()).toBeVisible({ timeout: 15_000 });
  expect(await chart.bars()).toBe(400);
  await expect(invest.news.getByRole('button')).toHaveText([/^중요Bitcoin climbs as ETF inflows returnCoinDesk · 2시간 전$/]);
  await expect(invest.detail.getByText('샘플 데이터')).toHaveCount(0);
  await page.screenshot({ path: testInfo.outputPath('invest-sources.png'), fullPage: true });
});

test('the game tabs show the current patch’s champions, spells and items', async ({ page, onboardedAccount, signIn }, testInfo) => {
  const host = new FakeHost(page);
  await host.install({ kind: 'idle' });
  await page.setViewportSize({ width: 1280, height: 900 });
  await signIn(page, onboardedAccount);
  const game = new GamePage(page);
  await game.open();
  // The game reports the champion by its key, which the patch's list knows.
  await host.publish({ kind: 'detected', championKey: 'MonkeyKing', championName: 'Wukong', gameMode: null });
  await expect(game.picked).toHaveText('오공');

  await game.tab('스킬·빌드').click();
  await expect(game.cards.first()).toContainText('돌 피부');
  await expect(game.card('파쇄격')).toContainText('재사용 9/8.5/8/7.5/7초');
  await expect(game.sourceLine).toHaveText(/^Riot Data Dragon 15\.23\.1 · 빌드는 샘플 데이터 · \d+월 \d+일 \d\d:\d\d 기준$/);
  await page.screenshot({ path: testInfo.outputPath('game-sources-skills.png'), fullPage: true });

  await game.tab('아이템').click();
  await expect(game.cards.locator('.game__aug-head strong')).toHaveText(['라바돈의 죽음모자', '장화', '체력 물약']);
  await expect(game.card('장화')).toContainText('300골드');
  await expect(game.sourceLine).toHaveText(/^Riot Data Dragon 15\.23\.1 · \d+월 \d+일 \d\d:\d\d 기준$/);
});
