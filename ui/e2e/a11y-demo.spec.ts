import type { Page } from '@playwright/test';
import { ChatScreen, MemoriesDialog, MiniWindow } from './models/assistant';
import { CostPage, DashboardPage } from './models/daily';
import { GamePage } from './models/game';
import { InvestPage } from './models/invest';
import { LedgerPage } from './models/ledger';
import { Sidebar } from './models/shell';
import { SignInScreen } from './models/signIn';
import { WebtoonPage } from './models/webtoons';
import { expectAccessible } from './support/axe';
import { expect, test } from './support/fixtures';

// Every page and dialog as the demo user sees it, checked by axe-core. The demo data fills each page,
// so the figures, tags, selected rows and charts are all there to be measured. Motion is reduced so no
// row is caught half faded in.
test.use({ seedDemo: true });

test.beforeEach(async ({ page }) => {
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await page.setViewportSize({ width: 1400, height: 1000 });
});

test('the sign-in page', async ({ page }) => {
  await page.goto('/');
  await expect(new SignInScreen(page).title).toBeVisible();
  await expectAccessible(page, 'sign-in');
});

test('the dashboard and the AI cost page', async ({ page, demoAccount, signIn }) => {
  await signIn(page, demoAccount);
  const dashboard = new DashboardPage(page);
  await expect(dashboard.reportLead).toBeVisible();
  await expect(dashboard.card('이번 달 지출').locator('.dash-spending__amount')).toBeVisible();
  await expectAccessible(page, 'dashboard');

  const cost = new CostPage(page);
  await cost.open();
  await expect(cost.chartDays.first()).toBeVisible();
  await expect(cost.chart).toHaveAccessibleName(/합계 \$[\d.]+ .+ 가장 많이 든 날 \d{4}-\d{2}-\d{2} \$[\d.]+$/);
  await expectAccessible(page, 'AI 비용');

  await new Sidebar(page).pageButton('커뮤니티').click();
  await expect(page.getByText('다른 느긋러들이랑 기록을 나누는 공간이에요')).toBeVisible();
  await expectAccessible(page, '커뮤니티');
});

test('the assistant with its memories dialog', async ({ page, demoAccount, signIn }) => {
  await signIn(page, demoAccount);
  const chat = new ChatScreen(page);
  await chat.open();
  await expect(chat.conversations.first()).toBeVisible();
  await expect(chat.replies().first()).toBeVisible();
  await expectAccessible(page, '비서');

  await chat.memoriesButton.click();
  const memories = new MemoriesDialog(page);
  await expect(memories.items.first()).toBeVisible();
  await expectAccessible(page, '비서: 기억 창');
});

test('the investment page with its chart and the trade dialog', async ({ page, demoAccount, signIn }) => {
  await signIn(page, demoAccount);
  const invest = new InvestPage(page);
  await invest.open();
  await expect(invest.detail.locator('.chart-card__chart')).toBeVisible();
  // The chart's figures in words, for those who cannot see the canvas.
  await expect(invest.detail.getByText(/^\S+ 일봉 \d+개, .+까지\. 처음 종가 .+, 마지막 종가 .+\. 최고 .+, 최저 .+$/)).toHaveCount(1);
  await expectAccessible(page, '투자');

  await invest.addButton.click();
  await expect(invest.dialog).toBeVisible();
  await invest.dialog.getByLabel('종목 찾기').fill('애플');
  await expect(invest.dialog.locator('.dialog__result').first()).toBeVisible();
  await expectAccessible(page, '투자: 매매 기록 추가');
});

test('the ledger and the webtoon list with their delete questions', async ({ page, demoAccount, signIn }) => {
  await signIn(page, demoAccount);
  const ledger = new LedgerPage(page);
  await ledger.open();
  await expect(ledger.root.locator('.ledger__entry').first()).toBeVisible();
  await expectAccessible(page, '가계부');

  await ledger.root.locator('.ledger__entry').first().getByRole('button', { name: '지우기' }).click();
  const question = page.getByRole('dialog', { name: '이 기록을 지울까요?' });
  await expect(question).toBeVisible();
  await expectAccessible(page, '가계부: 지우기 확인');
  await page.keyboard.press('Escape');
  await expect(question).toHaveCount(0);

  const webtoons = new WebtoonPage(page);
  await webtoons.open();
  await expect(webtoons.week.locator('.webtoon-row').first()).toBeVisible();
  await expectAccessible(page, '웹툰');

  await webtoons.week.locator('.webtoon-row').first().getByRole('button', { name: '지우기' }).click();
  await expect(page.getByRole('dialog', { name: /목록에서 지울까요\?$/ })).toBeVisible();
  await expectAccessible(page, '웹툰: 지우기 확인');
});

test('the game page before and after a champion is picked', async ({ page, demoAccount, signIn }) => {
  await signIn(page, demoAccount);
  const game = new GamePage(page);
  await game.open();
  await expect(game.picker).toHaveAttribute('placeholder', '챔피언 이름 (초성도 돼요: ㅇㅈㄹ)');
  await expectAccessible(page, '게임');

  await game.search('ㅇㅈㄹ');
  await expect(game.options.getByRole('button')).not.toHaveCount(0);
  await expectAccessible(page, '게임: 찾은 챔피언');
  await game.picker.press('Enter');
  await expect(game.cards.first()).toBeVisible();
  await expectAccessible(page, '게임: 증강');
});

test('the mini window on both tabs', async ({ page, demoAccount, signIn }) => {
  await signIn(page, demoAccount, '/?mini=1');
  const mini = new MiniWindow(page);
  await expect(mini.chat.input).toBeVisible();
  await expectAccessible(page, '작은 창: 채팅');

  await mini.tab('게임').click();
  await expect(new GamePage(page).picker).toBeVisible();
  await expectAccessible(page, '작은 창: 게임');
});
