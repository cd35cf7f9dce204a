import { InvestPage } from './models/invest';
import { expect, test } from './support/fixtures';

// The investment page with the demo account's journal: six instruments, coins in won and US shares in
// dollars, with the service's generated prices, candles and news.
test.use({ seedDemo: true });

test("shows the demo journal valued in won with today's moves", async ({ page, demoAccount, signIn }, testInfo) => {
  await page.setViewportSize({ width: 1440, height: 1000 });
  await signIn(page, demoAccount);
  const invest = new InvestPage(page);
  await invest.open();
  await expect(invest.holdings.locator('.holdings__row')).toHaveCount(6);
  for (const name of ['비트코인', '이더리움', '솔라나', '애플', '테슬라', '엔비디아']) {
    await expect(invest.holding(name)).toBeVisible();
  }
  // Every holding has a price and a move today, so nothing is left out of the total.
  await expect(invest.holdings.locator('.holdings__figure', { hasText: '—' })).toHaveCount(0);
  await expect(invest.stat('평가금액 (원화)').locator('.stat__label')).toHaveText('평가금액 (원화)');
  await expect(invest.statValue('환율 (ECB 기준)')).toHaveText(/^1달러 = [\d,.]+원$/);
  await expect(invest.holdings.locator('.holdings__row').first()).toHaveClass(/is-selected/);
  await expect(invest.review.getByRole('tab').first()).toHaveAttribute('aria-selected', 'true');
  await expect(invest.root.getByText('샘플 데이터')).toBeVisible();
  await page.screenshot({ path: testInfo.outputPath('invest.png'), fullPage: true });
});
