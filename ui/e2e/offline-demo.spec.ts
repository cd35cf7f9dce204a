import { sourceArgs, unreachableUrl } from '../../service/tests/support/fakeSources';
import { DashboardPage } from './models/daily';
import { GamePage } from './models/game';
import { ChartCardModel, InvestPage } from './models/invest';
import { startApp, type App } from './support/app';
import { expect, test as base } from './support/fixtures';

// What a new user meets first on a default install: the demo account, no source keys, and no source
// reachable. Every figure is real or says it is a sample, the same figure on every page, and every
// game tab has something to show.

const test = base.extend<object, { app: App }>({
  app: [
    async ({}, use) => {
      const nowhere = await unreachableUrl();
      const app = await startApp({
        seedDemo: true,
        sampleData: false,
        serviceArgs: [
          ...sourceArgs({ upbit: nowhere, ecb: nowhere, twelvedata: nowhere, finnhub: nowhere, ddragon: nowhere }),
          '--source-key-file',
          '/nonexistent/neugeut-e2e/api-keys',
        ],
      });
      await use(app);
      await app.stop();
    },
    { scope: 'worker', timeout: 180_000 },
  ],
});

test.beforeEach(async ({ page, demoAccount, signIn }) => {
  await page.setViewportSize({ width: 1400, height: 1000 });
  await signIn(page, demoAccount);
});

test('a share without a key shows the sample price its chart ends on, the same on the dashboard', async ({ page }, testInfo) => {
  const invest = new InvestPage(page);
  await invest.open();
  await expect(invest.holdings.locator('.holdings__row')).toHaveCount(6);
  // Nothing is left unpriced, and the page says which figures are made up.
  await expect(invest.holdings.locator('.holdings__figure', { hasText: '—' })).toHaveCount(0);
  await expect(invest.stat('평가금액 (원화)').locator('.stat__label')).toHaveText('평가금액 (원화)');
  await expect(invest.root.locator('.invest__sample')).toContainText(/^샘플 데이터 현재가/);
  // The key would bring real share prices, and the note says where it goes.
  await expect(invest.holdings).toContainText('미국 주식 현재가는 Twelve Data 키를 넣으면 보여요');
  await expect(invest.holdings).toContainText('키는 ~/.local/share/neugeut/api-keys 파일에 twelve_data=키');

  await invest.holding('애플').getByRole('button', { name: '애플', exact: true }).click();
  const chart = new ChartCardModel(page);
  await expect(chart.chart.locator('canvas').first()).toBeVisible();
  const close = (await chart.legend.textContent())!.match(/종가 (\$\d[\d,]*\.\d\d)/)![1]!;
  await expect(chart.root.locator('.chart-card__sub')).toHaveText(`AAPL · 현재 ${close}샘플 데이터`);
  const today = (await invest.holding('애플').locator('.holdings__figure').nth(2).textContent())!;
  const total = (await invest.statValue('평가금액 (원화)').textContent())!;
  expect(today).toMatch(/^[+-]?\d+\.\d\d%$/);
  await page.screenshot({ path: testInfo.outputPath('invest-offline-1400.png'), fullPage: true });
  await page.setViewportSize({ width: 960, height: 1000 });
  // In a narrow card the legend keeps within the card.
  const [legend, card] = [await chart.legend.boundingBox(), await chart.root.boundingBox()];
  expect(legend!.x + legend!.width).toBeLessThanOrEqual(card!.x + card!.width);
  await page.screenshot({ path: testInfo.outputPath('invest-offline-960.png'), fullPage: true });

  const dashboard = new DashboardPage(page);
  await dashboard.open();
  const holdings = dashboard.card('보유 종목');
  await expect(holdings).toContainText('샘플 데이터');
  await expect(holdings.locator('li', { hasText: '애플' })).toHaveText(`애플오늘 ${today}`);
  await expect(holdings).toContainText(`평가금액 ${total}`);
  await expect(holdings).not.toContainText('—');
  await page.screenshot({ path: testInfo.outputPath('dashboard-offline-960.png'), fullPage: true });
});

test('the game page labels its sample data at the top, every tab has content, and the search examples find augments', async ({
  page,
}, testInfo) => {
  const game = new GamePage(page);
  await game.open();
  const sample = game.root.locator('.game__sample');
  await expect(sample).toContainText('샘플 데이터');
  await expect(sample).toBeVisible();
  await expect(game.root.locator('.page__sub')).toHaveText('증바람 할 때 옆에 띄워 두세요');
  await game.search('아리');
  await page.keyboard.press('Enter');
  await expect(game.picked).toHaveText('아리');

  await expect(game.cards.first()).toBeVisible();
  await page.screenshot({ path: testInfo.outputPath('game-augments.png'), fullPage: true });
  const search = game.panel.getByRole('searchbox');
  for (const [query, found] of [
    ['치명타', '치명타 연습'],
    ['ㅎㅂㄷㄴ', '혼백 도난'],
  ] as const) {
    await search.fill(query);
    await expect(game.card(found)).toBeVisible();
  }
  await page.screenshot({ path: testInfo.outputPath('game-augment-search.png'), fullPage: true });

  await game.tab('스킬·빌드').click();
  await expect(game.cards.first()).toContainText('패시브');
  await expect(game.cards).toHaveCount(6);
  await expect(game.panel).not.toContainText('설명 없음');
  await page.screenshot({ path: testInfo.outputPath('game-skills.png'), fullPage: true });

  await game.tab('아이템').click();
  await expect(game.cards.first()).toContainText('골드');
  await page.screenshot({ path: testInfo.outputPath('game-items.png'), fullPage: true });

  await game.tab('영상').click();
  await expect(game.panel.locator('.game__video').first()).toBeVisible();
  await page.screenshot({ path: testInfo.outputPath('game-videos.png'), fullPage: true });
});
