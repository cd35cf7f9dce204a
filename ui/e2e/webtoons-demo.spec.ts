import { WebtoonPage } from './models/webtoons';
import { expect, test } from './support/fixtures';

// The demo account as the run command shows it, on Thursday 13 March 2025 (Seoul).
test.use({ seedDemo: true });

test('the demo account shows its six webtoons by weekday and status', async ({ page, demoAccount, signIn }, testInfo) => {
  // Tall enough for the whole page: the main layout scrolls its content column, not the document.
  await page.setViewportSize({ width: 1280, height: 1500 });
  await page.clock.setFixedTime(new Date('2025-03-13T12:00:00+09:00'));
  await signIn(page, demoAccount);
  const webtoons = new WebtoonPage(page);
  await webtoons.open();

  await expect(webtoons.dayHeadings()).toHaveText(['목요일 오늘', '금요일', '토요일', '일요일', '월요일', '화요일', '수요일']);
  await expect(webtoons.dayCard('목').locator('.webtoon-row__title')).toHaveText(['나 혼자만 레벨업', '전지적 독자 시점']);
  await expect(webtoons.dayCard('일').locator('.webtoon-row__title')).toHaveText(['전지적 독자 시점', '화산귀환']);
  await expect(webtoons.dayCard('토').locator('.webtoon-row__title')).toHaveText(['전지적 독자 시점']);
  await expect(webtoons.resting.locator('.webtoon-row__title')).toHaveText(['신의 탑', '이태원 클라쓰']);
  await expect(webtoons.resting.locator('.webtoon-row__detail')).toHaveText([
    '네이버웹툰 · 일 · 완결·하차',
    '카카오웹툰 · 토 · 쉬는 중',
  ]);
  await page.screenshot({ path: testInfo.outputPath('webtoons-demo.png'), fullPage: true });
});
