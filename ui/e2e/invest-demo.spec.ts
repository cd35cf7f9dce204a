import type { Page } from '@playwright/test';
import { ChartCardModel, InvestPage } from './models/invest';
import { expect, test } from './support/fixtures';

// The investment page with the demo account's journal: six instruments, coins in won and US shares in
// dollars, with the service's generated prices, 800 days of candles and news written hours before.
test.use({ seedDemo: true });

async function openDemo(page: Page, signIn: (page: Page, account: { email: string; password: string; userId: string }) => Promise<void>, account: { email: string; password: string; userId: string }) {
  await page.setViewportSize({ width: 1440, height: 1000 });
  await signIn(page, account);
  const invest = new InvestPage(page);
  await invest.open();
  await expect(invest.holdings.locator('.holdings__row')).toHaveCount(6);
  return invest;
}

test("shows the demo journal valued in won with today's moves", async ({ page, demoAccount, signIn }, testInfo) => {
  const invest = await openDemo(page, signIn, demoAccount);
  for (const name of ['비트코인', '이더리움', '솔라나', '애플', '테슬라', '엔비디아']) {
    await expect(invest.holding(name)).toBeVisible();
  }
  // Every holding has a price and a move today, so nothing is left out of the total.
  await expect(invest.holdings.locator('.holdings__figure', { hasText: '—' })).toHaveCount(0);
  await expect(invest.stat('평가금액 (원화)').locator('.stat__label')).toHaveText('평가금액 (원화)');
  await expect(invest.statValue('환율 (ECB 기준)')).toHaveText(/^1달러 = [\d,.]+원$/);
  await expect(invest.holdings.locator('.holdings__row').first()).toHaveClass(/is-selected/);
  await expect(invest.review.getByRole('tab').first()).toHaveAttribute('aria-selected', 'true');
  await expect(invest.root.locator('.invest__sample')).toContainText('샘플 데이터');

  // News of the last 24 hours, duplicates and items about something else left out.
  await expect(invest.holding('비트코인').locator('.holdings__news')).toHaveText('소식 1');
  await expect(invest.holding('이더리움').locator('.holdings__news')).toHaveText('소식 2');
  await expect(invest.holding('테슬라').locator('.holdings__news')).toHaveText('소식 1');
  await expect(invest.holding('솔라나').locator('.holdings__news')).toHaveCount(0);

  await invest.holding('비트코인').getByRole('button', { name: '비트코인', exact: true }).click();
  const chart = new ChartCardModel(page);
  await expect(chart.root.getByRole('heading', { name: '비트코인' })).toBeVisible();
  await expect(chart.chart.locator('canvas').first()).toBeVisible();
  await expect(invest.news.getByRole('heading')).toHaveText('최근 소식 2건');
  await expect(invest.news.getByRole('button')).toHaveText([
    /^중요비트코인 현물 ETF로 돈이 계속 들어오면서 가격이 올랐어Bitcoin climbs as ETF inflows continueCoinDesk · 3시간 전$/,
    /^채굴 난이도가 또 올라서 채굴업체 부담이 커졌대Bitcoin miners brace for higher difficultyThe Block · 1일 전$/,
  ]);
  await expect(invest.news).toContainText('뉴스: Finnhub · 요약은 느긋이가 기사 제목·요약만 보고 쓴 것');
  await page.screenshot({ path: testInfo.outputPath('invest.png'), fullPage: true });
  await invest.detail.screenshot({ path: testInfo.outputPath('invest-detail.png') });
});

test('the chart follows the crosshair, rolls up by week and month, and never leaves a widget behind', async ({
  page,
  demoAccount,
  signIn,
}) => {
  const invest = await openDemo(page, signIn, demoAccount);
  await invest.holding('이더리움').getByRole('button', { name: '이더리움', exact: true }).click();
  const chart = new ChartCardModel(page);
  await expect(chart.chart.locator('canvas').first()).toBeVisible();
  const days = await chart.bars();
  expect(days).toBeGreaterThan(790);
  await expect(chart.legendDate).toHaveText('최근');
  await expect(chart.legend).toContainText(/종가 [\d,]+원/);
  await expect(chart.legend).toContainText(/20일선 [\d,]+원/);
  await expect(chart.legend).toContainText(/RSI [\d.]+ \(아래 칸, 점선 70·30\)/);
  await expect(chart.tile('추세')).toHaveText(/^(상승 추세\(정배열\)|하락 추세\(역배열\)|혼조)$/);
  await expect(chart.tile('RSI\\(14\\)')).toHaveText(/^[\d.]+ · (과열 구간|침체 구간|중립)$/);
  await expect(chart.tile('직전 일 대비')).toHaveText(/^[+-]?\d+\.\d{2}%$/);

  // Over the chart the legend reads the bar under the pointer; off it, the last bar again.
  const box = (await chart.chart.boundingBox())!;
  await page.mouse.move(box.x + box.width * 0.5, box.y + 120);
  await expect(chart.legendDate).toHaveText(/^\d{1,2}월 \d{1,2}일$/);
  await expect(chart.legend).toContainText(/시가 [\d,]+원 · 고가 [\d,]+원 · 저가 [\d,]+원 · 종가 [\d,]+원/);
  const first = await chart.legendDate.textContent();
  await page.mouse.move(box.x + box.width * 0.3, box.y + 120);
  await expect(chart.legendDate).not.toHaveText(first!);
  await page.mouse.move(box.x + box.width * 0.5, box.y - 60);
  await expect(chart.legendDate).toHaveText('최근');

  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const listeners = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    const { metrics } = await cdp.send('Performance.getMetrics');
    return metrics.find((metric) => metric.name === 'JSEventListeners')?.value ?? NaN;
  };
  const before = await listeners();

  await chart.interval('주봉').click();
  await expect(chart.chart).not.toHaveAttribute('data-bars', String(days));
  const weeks = await chart.bars();
  expect(weeks).toBeGreaterThan(110);
  expect(weeks).toBeLessThanOrEqual(116);
  await expect(chart.tile('10주선')).toHaveText(/원$/);
  await expect(chart.tile('직전 주 대비')).toBeVisible();

  await chart.interval('월봉').click();
  await expect(chart.chart).toHaveAttribute('data-bars', /^2[6-8]$/);
  await expect(chart.tile('24개월선')).toHaveText(/원$/);
  await expect(chart.tile('직전 월 대비')).toBeVisible();
  await expect(page.locator('.tv-lightweight-charts')).toHaveCount(1);

  // Other holdings and back, and the intervals again: still one widget, and no listener left over.
  for (const name of ['테슬라', '솔라나', '이더리움']) {
    await invest.holding(name).getByRole('button', { name, exact: true }).click();
    await expect(chart.root.getByRole('heading', { name })).toBeVisible();
    await expect(chart.chart.locator('canvas').first()).toBeVisible();
  }
  await chart.interval('주봉').click();
  await chart.interval('일봉').click();
  await expect(chart.chart).toHaveAttribute('data-bars', String(days));
  await expect(page.locator('.tv-lightweight-charts')).toHaveCount(1);
  expect(await listeners()).toBeLessThanOrEqual(before);

  // Leaving the page takes the widget with it.
  await page.getByRole('navigation', { name: '페이지' }).getByRole('button', { name: '가계부', exact: true }).click();
  await expect(page.locator('.tv-lightweight-charts')).toHaveCount(0);
});
