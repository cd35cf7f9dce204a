import type { Locator, Page } from '@playwright/test';
import { ChatScreen, MiniWindow } from './models/assistant';
import { CostPage } from './models/daily';
import { GamePage } from './models/game';
import { InvestPage } from './models/invest';
import { LedgerPage } from './models/ledger';
import { Sidebar } from './models/shell';
import { SignInScreen } from './models/signIn';
import { WebtoonPage } from './models/webtoons';
import { expect, test } from './support/fixtures';

// Each page's main task with the keyboard alone: Tab and Shift+Tab to move, Enter and Space to press,
// the arrows in tab rows and lists, Escape to close. Every stop on the way shows a focus ring.

const isFocused = (target: Locator) => target.evaluate((element) => element === document.activeElement);

/** The focused element shows a ring: an outline of 2 px or more, or (a text field) a border in the primary colour. */
async function expectFocusRing(page: Page): Promise<void> {
  const ring = await page.evaluate(() => {
    const element = document.activeElement as HTMLElement | null;
    if (!element || element === document.body) return { shown: false, what: 'nothing' };
    const style = getComputedStyle(element);
    const probe = document.createElement('span');
    probe.style.color = 'var(--color-primary)';
    document.body.append(probe);
    const primary = getComputedStyle(probe).color;
    probe.remove();
    const outline = style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2;
    return { shown: outline || style.borderTopColor === primary, what: `${element.tagName} ${element.className} (outline ${style.outlineStyle} ${style.outlineWidth}, border ${style.borderTopColor}, ring colour ${primary})` };
  });
  expect(ring.shown, `a focus ring on ${ring.what}`).toBe(true);
}

/** Presses Tab (Shift+Tab with `back`) until `target` has the focus, checking the ring at each stop. */
async function tabTo(page: Page, target: Locator, { back = false, limit = 60 } = {}): Promise<void> {
  await expect(target).toBeVisible();
  for (let presses = 0; presses < limit; presses++) {
    if (await isFocused(target)) return;
    await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
    await expectFocusRing(page);
  }
  throw new Error(`${limit} presses of ${back ? 'Shift+Tab' : 'Tab'} never reached ${target}`);
}

/** Opens a page from the sidebar by keyboard, from wherever the focus is. */
async function openPage(page: Page, label: string): Promise<void> {
  const button = new Sidebar(page).pageButton(label);
  await tabTo(page, button, { back: true });
  await page.keyboard.press('Enter');
  await expect(button).toHaveAttribute('aria-current', 'page');
}

test('signs in, moves between pages and reads the cost page by keyboard', async ({ page, onboardedAccount }) => {
  await page.setViewportSize({ width: 1280, height: 600 });
  await page.goto('/');
  const signIn = new SignInScreen(page);
  await expect(signIn.email).toBeFocused();
  await page.keyboard.type(onboardedAccount.email);
  await tabTo(page, signIn.password);
  await page.keyboard.type(onboardedAccount.password);
  await page.keyboard.press('Enter');

  const sidebar = new Sidebar(page);
  await expect(sidebar.nav).toBeVisible();
  await tabTo(page, sidebar.pageButton('AI 비용'));
  await page.keyboard.press('Enter');
  const cost = new CostPage(page);
  await expect(cost.list('회사별 (이번 달)')).toBeAttached();

  // The content column is a stop of its own, so a page with nothing to press still scrolls by keys.
  const column = page.getByRole('main');
  await tabTo(page, column);
  await expect(column).toHaveAccessibleName('AI 비용');
  const before = await column.evaluate((element) => element.scrollTop);
  await page.keyboard.press('End');
  await expect.poll(() => column.evaluate((element) => element.scrollTop)).toBeGreaterThan(before);
  await expect(cost.list('회사별 (이번 달)')).toBeInViewport();
});

test('sends a chat message and undoes the record it saved', async ({ page, onboardedAccount, signIn }) => {
  await signIn(page, onboardedAccount);
  await openPage(page, '비서');
  const chat = new ChatScreen(page);
  await expect(chat.input).toBeFocused();

  await tabTo(page, chat.autosave, { back: true });
  await page.keyboard.press('Space');
  await expect(chat.autosave).toBeChecked();

  await tabTo(page, chat.input);
  await page.keyboard.type('택시 12,300원');
  await page.keyboard.press('Enter');
  const card = chat.actionCard(/택시/);
  await expect(card).toContainText('가계부에 적었어');
  // The whole reply is announced once it has ended.
  await expect(chat.root.getByRole('status')).toHaveText(/택시/);
  await expect(chat.input).toBeFocused();

  await tabTo(page, card.getByRole('button', { name: '되돌리기' }), { back: true });
  await page.keyboard.press('Enter');
  await expect(card).toContainText('되돌렸어');
  await expect(card).toBeFocused();
});

test('adds a ledger entry, then deletes it through its question', async ({ page, onboardedAccount, signIn }) => {
  await signIn(page, onboardedAccount);
  await openPage(page, '가계부');
  const ledger = new LedgerPage(page);

  await tabTo(page, ledger.amount);
  await page.keyboard.type('9000');
  await tabTo(page, ledger.memo);
  await page.keyboard.type('김밥');
  await page.keyboard.press('Enter');
  const entry = ledger.entry('김밥');
  await expect(entry).toContainText('9,000');

  const deleteButton = entry.getByRole('button', { name: '지우기' });
  await tabTo(page, deleteButton);
  await page.keyboard.press('Enter');
  const question = page.getByRole('dialog', { name: '이 기록을 지울까요?' });
  // The safe answer has the focus; Tab and Shift+Tab stay inside; Escape closes and gives the focus back.
  await expect(question.getByRole('button', { name: '취소' })).toBeFocused();
  for (const key of ['Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
    await page.keyboard.press(key);
    await expect(question.locator(':focus')).toHaveCount(1);
  }
  await page.keyboard.press('Escape');
  await expect(question).toHaveCount(0);
  await expect(deleteButton).toBeFocused();

  await page.keyboard.press('Enter');
  await tabTo(page, question.getByRole('button', { name: '지우기' }));
  await page.keyboard.press('Enter');
  await expect(entry).toHaveCount(0);
  // The list keeps the keyboard's place once its last row is gone.
  await expect(ledger.entriesCard.locator('.ledger__records')).toBeFocused();
});

test('records a trade through the dialog', async ({ page, onboardedAccount, signIn }) => {
  await signIn(page, onboardedAccount);
  await openPage(page, '투자');
  const invest = new InvestPage(page);

  await tabTo(page, invest.addButton);
  await page.keyboard.press('Enter');
  await expect(invest.dialog.getByLabel('종목 찾기')).toBeFocused();
  await page.keyboard.type('비트코인');
  await tabTo(page, invest.dialog.getByRole('button', { name: /^비트코인/ }).first());
  await page.keyboard.press('Enter');
  await expect(invest.dialog.getByLabel(/^수량/)).toBeFocused();
  await page.keyboard.type('0.01');
  await tabTo(page, invest.dialog.getByLabel(/^(평단|가격) \(/));
  await page.keyboard.type('100000000');
  await page.keyboard.press('Enter');
  await expect(invest.dialog).toHaveCount(0);
  await expect(invest.holding('비트코인')).toContainText('BTC · 0.01개');
  await expect(invest.addButton).toBeFocused();
});

test('adds a webtoon on its day', async ({ page, onboardedAccount, signIn }) => {
  await signIn(page, onboardedAccount);
  await openPage(page, '웹툰');
  const webtoons = new WebtoonPage(page);

  await tabTo(page, webtoons.title);
  await page.keyboard.type('화산귀환');
  await tabTo(page, webtoons.dayChip('월'));
  await page.keyboard.press('Space');
  await expect(webtoons.dayChip('월')).toHaveAttribute('aria-pressed', 'true');
  await tabTo(page, webtoons.addButton);
  await page.keyboard.press('Enter');
  await expect(webtoons.dayCard('월').locator('.webtoon-row__title')).toHaveText(['화산귀환']);
});

test('picks a champion and switches its tabs with the arrows', async ({ page, onboardedAccount, signIn }) => {
  await signIn(page, onboardedAccount);
  await openPage(page, '게임');
  const game = new GamePage(page);

  await expect(game.picker).toHaveAttribute('placeholder', '챔피언 이름 (초성도 돼요: ㅇㅈㄹ)');
  await tabTo(page, game.picker);
  await page.keyboard.type('ㅇㅈㄹ');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await expect(game.picked).toHaveText('이즈리얼');
  await expect(game.changeButton).toBeFocused();

  await tabTo(page, game.tab('증강'));
  await page.keyboard.press('ArrowRight');
  await expect(game.tab('스킬·빌드')).toBeFocused();
  await expect(game.tab('스킬·빌드')).toHaveAttribute('aria-selected', 'true');
  await expect(game.cards.locator('.game__key')).toHaveText(['패시브', 'Q', 'W', 'E', 'R']);
  await page.keyboard.press('End');
  await expect(game.tab('영상')).toHaveAttribute('aria-selected', 'true');
});

test('the mini window puts the focus in its field when it is shown again', async ({ page, onboardedAccount, signIn }) => {
  await signIn(page, onboardedAccount, '/?mini=1');
  const mini = new MiniWindow(page);
  await expect(mini.chat.input).toBeFocused();
  await tabTo(page, mini.tab('채팅'), { back: true });
  await page.keyboard.press('ArrowRight');
  const game = new GamePage(page);
  await expect(game.picker).toBeVisible();

  // The host hides the window and shows it again; the focus had fallen to the page meanwhile.
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await expect(game.picker).toBeFocused();
});
