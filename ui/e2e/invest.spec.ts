import type { Page } from '@playwright/test';
import { addDays, dayKeyOf } from '../foundation/days';
import { ChartCardModel, InvestPage } from './models/invest';
import { clientAs, type Account, type App } from './support/app';
import { expect, test } from './support/fixtures';

// The service prices instruments from its own generated candles up to today, so these tests run on
// the real clock and check figures that do not depend on the day's price.

async function openInvest(page: Page, signIn: (page: Page, account: Account) => Promise<void>, account: Account) {
  await signIn(page, account);
  const invest = new InvestPage(page);
  await invest.open();
  return invest;
}

interface SeedTrade {
  instrument_id: number;
  side: 'initial' | 'buy' | 'sell';
  quantity: number;
  price: number;
  fee?: number;
  traded_at: string;
  reason?: string | null;
}

/** Stores trades as the account itself, as the assistant would from chat. */
async function seedTrades(app: App, account: Account, trades: SeedTrade[]): Promise<void> {
  const { client } = await clientAs(app, account);
  const { error } = await client.from('trades').insert(trades.map((trade) => ({ fee: 0, reason: null, ...trade })));
  if (error) throw new Error(`seeding trades failed: ${error.message}`);
}

test('adds a first holding through search, buys more, refuses an over-sell and deletes a trade', async ({
  page,
  onboardedAccount,
  signIn,
}, testInfo) => {
  const today = dayKeyOf(new Date(), 'Asia/Seoul');
  const invest = await openInvest(page, signIn, onboardedAccount);
  await expect(invest.root.getByRole('heading', { name: '아직 들고 있는 종목이 없어요' })).toBeVisible();

  await invest.addButton.click();
  await expect(invest.dialog.getByLabel('종목 찾기')).toBeFocused();
  await invest.fillTrade({
    search: '비트코인',
    quantity: '0.01',
    price: '100,000,000',
    date: addDays(today, -30),
    reason: '원래 들고 있던 거',
  });
  await expect(invest.dialog).toHaveCount(0);
  const bitcoin = invest.holding('비트코인');
  await expect(bitcoin).toContainText('BTC · 0.01개 · 평단 100,000,000원');
  await expect(bitcoin).toHaveClass(/is-selected/);
  await expect(invest.statValue('평가금액 (원화)')).toHaveText(/^[\d,]+원$/);
  await expect(invest.statValue('환율 (ECB 기준)')).toHaveText(/^1달러 = [\d,.]+원$/);
  // The local service makes its prices up, and the page says so.
  await expect(invest.root.locator('.invest__sample')).toContainText('샘플 데이터');

  // More of it, from the holding's own card: the dialog starts fixed on it, on "샀어".
  await invest.tradesCard.getByRole('button', { name: '이 종목 기록 추가' }).click();
  await expect(invest.dialog.getByRole('button', { name: '샀어' })).toHaveAttribute('aria-pressed', 'true');
  await expect(invest.dialog.getByLabel('수량 (개)')).toBeFocused();
  await invest.fillTrade({ quantity: '0.005', price: '120000000' });
  await expect(invest.dialog).toHaveCount(0);
  await expect(bitcoin).toContainText('BTC · 0.015개 · 평단 106,666,667원');
  await expect(invest.tradesCard.getByRole('heading')).toHaveText('내 기록 2건');
  await expect(invest.tradeLine('매수')).toHaveText(`${today} · 매수 0.005 @ 120,000,000원지우기`);

  // Selling more than was held is refused with what was held at the sell's own time.
  await invest.tradesCard.getByRole('button', { name: '이 종목 기록 추가' }).click();
  await invest.fillTrade({ side: '팔았어', quantity: '0.02', price: '130,000,000' });
  await expect(invest.dialogError).toHaveText('가지고 있는 것보다 많이 팔 수는 없어요 (그때 보유 0.015)');
  await invest.fillTrade({ quantity: '0.01', price: '130,000,000', date: addDays(today, -40) });
  await expect(invest.dialogError).toHaveText('가지고 있는 것보다 많이 팔 수는 없어요 (그때 보유 0)');
  await page.screenshot({ path: testInfo.outputPath('trade-dialog.png') });
  await page.keyboard.press('Escape');
  await expect(invest.dialog).toHaveCount(0);
  await expect(invest.tradesCard.getByRole('heading')).toHaveText('내 기록 2건');

  await invest.deleteTrade(invest.tradeLine('매수'));
  await expect(invest.tradesCard.getByRole('heading')).toHaveText('내 기록 1건');
  await expect(bitcoin).toContainText('BTC · 0.01개 · 평단 100,000,000원');
});

test('the review card reads each month of the journal', async ({ page, app, onboardedAccount, signIn }) => {
  await seedTrades(app, onboardedAccount, [
    { instrument_id: 101, side: 'initial', quantity: 10, price: 100, traded_at: '2025-01-02T01:00:00Z' },
    // Korean time puts this sell on 1 February.
    { instrument_id: 101, side: 'sell', quantity: 4, price: 130, fee: 2, traded_at: '2025-01-31T16:00:00Z', reason: '많이 올라서' },
    { instrument_id: 101, side: 'buy', quantity: 2, price: 120, traded_at: '2025-03-03T01:00:00Z' },
    // More than was held then: the journal keeps it, the review leaves it out.
    { instrument_id: 101, side: 'sell', quantity: 50, price: 140, traded_at: '2025-03-04T01:00:00Z' },
  ]);
  const invest = await openInvest(page, signIn, onboardedAccount);
  await expect(invest.holding('애플')).toContainText('AAPL · 8주 · 평단 $105.00');

  const months = invest.review.getByRole('tablist', { name: '돌아볼 달' });
  await expect(months.getByRole('tab')).toHaveText(['3월', '2월']);
  await expect(months.getByRole('tab', { name: '3월' })).toHaveAttribute('aria-selected', 'true');
  await expect(invest.review).toContainText('매도 0건 (이득 0 · 손해 0) · 매수 1건 (산 뒤 오름 ');
  await expect(invest.review.locator('.review__item')).toHaveCount(1);
  await expect(invest.review.locator('.review__item')).toContainText('3. 3.애플 매수 2 @ $120.00이유 안 적음산 뒤 ');

  await months.getByRole('tab', { name: '2월' }).click();
  await expect(invest.review).toContainText('매도 1건 (이득 1 · 손해 0) · 매수 0건 (산 뒤 오름 0 · 내림 0)');
  await expect(invest.review.locator('.review__item')).toHaveText(['2. 1.애플 매도 4 @ $130.00많이 올라서실현 +29.50%+$118.00']);
  await expect(invest.review.locator('.review__pct')).toHaveClass(/is-up/);
});

test('a holding without stored prices is synced once and then shows its chart', async ({
  page,
  app,
  onboardedAccount,
  signIn,
}) => {
  // Polkadot is held by no other test of this service: its history is not stored yet.
  await seedTrades(app, onboardedAccount, [
    { instrument_id: 9, side: 'initial', quantity: 2, price: 250_000, traded_at: '2025-01-02T01:00:00Z' },
  ]);
  // The quotes call would fill the history itself; without it only the panel's back-fill can.
  await page.route('**/functions/v1/invest-quotes', (route) => route.abort('connectionrefused'));
  const syncs: string[] = [];
  page.on('request', (request) => {
    if (request.url().includes('/functions/v1/invest-sync')) syncs.push(request.postData() ?? '');
  });

  const invest = await openInvest(page, signIn, onboardedAccount);
  await expect(invest.stat('평가금액 (원화)').locator('.stat__label')).toHaveText('평가금액 (원화) · 일부 가격 모름');
  const chart = new ChartCardModel(page);
  await expect(chart.chart.locator('canvas').first()).toBeVisible({ timeout: 15_000 });
  expect(await chart.bars()).toBeGreaterThan(700);
  expect(syncs).toEqual(['{"instrument_id":9}']);
  await expect(chart.tile('추세')).toBeVisible();
});

test('a long journal draws the rest of its lines as they are scrolled to', async ({ page, app, onboardedAccount, signIn }) => {
  await seedTrades(
    app,
    onboardedAccount,
    Array.from({ length: 90 }, (_, i) => ({
      instrument_id: 101,
      side: 'buy' as const,
      quantity: 1,
      price: 100 + i,
      traded_at: `2025-03-${String(1 + Math.floor(i / 3)).padStart(2, '0')}T0${i % 3}:00:00Z`,
      reason: i === 0 ? '첫 매수' : null,
    })),
  );
  const invest = await openInvest(page, signIn, onboardedAccount);
  await expect(invest.tradesCard.getByRole('heading')).toHaveText('내 기록 90건');
  await expect(invest.review).toContainText('매수 90건');
  const tradeLines = invest.tradesCard.locator('.holding-trades__line');
  const reviewItems = invest.review.locator('.review__item');
  expect(await tradeLines.count()).toBeLessThan(90);
  expect(await reviewItems.count()).toBeLessThan(90);

  // Scrolled down the way a reader goes: each list grows as its end comes near.
  for (const [list, lines] of [
    [invest.tradesCard, tradeLines],
    [invest.review, reviewItems],
  ] as const) {
    await expect(async () => {
      await list.locator('.invest__more').scrollIntoViewIfNeeded({ timeout: 500 }).catch(() => {});
      await expect(lines).toHaveCount(90, { timeout: 500 });
    }).toPass({ timeout: 15_000 });
  }
  await expect(tradeLines.last()).toContainText('2025-03-01 · 매수 1 @ $100.00 · “첫 매수”');
});
