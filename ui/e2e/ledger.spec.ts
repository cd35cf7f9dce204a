import type { Page } from '@playwright/test';
import { LedgerPage } from './models/ledger';
import { clientAs, type Account, type App } from './support/app';
import { expect, test } from './support/fixtures';

// The screens' clock stands still on Monday 10 March 2025 (Seoul), so months and day headings are
// the same on every run.
const TODAY = new Date('2025-03-10T12:00:00+09:00');

interface SeedEntry {
  kind: 'expense' | 'income';
  amount_krw: number;
  category: string;
  memo: string | null;
  occurred_on: string;
  source?: 'manual' | 'chat';
}

/** Stores rows as the account itself, as the assistant or another window would have. */
async function seed(app: App, account: Account, entries: SeedEntry[], startDay?: number): Promise<void> {
  const { client } = await clientAs(app, account);
  if (entries.length > 0) {
    // Rows inserted together name the same columns, so each says where it came from.
    const rows = entries.map((entry) => ({ source: 'manual', ...entry }));
    const { error } = await client.from('ledger_entries').insert(rows);
    if (error) throw new Error(`seeding entries failed: ${error.message}`);
  }
  if (startDay !== undefined) {
    const { error } = await client.from('profiles').update({ ledger_month_start: startDay }).eq('id', account.userId);
    if (error) throw new Error(`setting the start day failed: ${error.message}`);
  }
}

async function openLedger(page: Page, signIn: (page: Page, account: Account) => Promise<void>, account: Account) {
  await page.clock.setFixedTime(TODAY);
  await signIn(page, account);
  const ledger = new LedgerPage(page);
  await ledger.open();
  return ledger;
}

test('records an expense and an income, lists them by day and deletes one', async ({ page, app, onboardedAccount, signIn }) => {
  await seed(app, onboardedAccount, [
    { kind: 'expense', amount_krw: 9_000, category: '식비', memo: '김밥', occurred_on: '2025-03-09', source: 'chat' },
  ]);
  const ledger = await openLedger(page, signIn, onboardedAccount);
  await expect(ledger.monthLabel).toHaveText('이번 달');
  await expect(ledger.nextButton).toBeDisabled();
  await expect(ledger.stat('지출')).toContainText('지출 · 3월 1일 ~ 3월 31일');
  await expect(ledger.entry('김밥')).toHaveText(/^식비김밥 · 채팅9,000원지우기$/);
  await expect(ledger.date).toHaveValue('2025-03-10');
  await expect(ledger.date).toHaveAttribute('max', '2025-03-10');

  // Nothing typed, nothing to record; a zero is refused before anything is sent.
  await expect(ledger.recordButton).toBeDisabled();
  await ledger.amount.fill('   ');
  await expect(ledger.recordButton).toBeDisabled();
  await ledger.addEntry({ amount: '0' });
  await expect(ledger.errorLine).toHaveText('금액은 1원부터 1억 원까지예요');

  await ledger.addEntry({ category: '카페·간식', amount: '12,000원', memo: '  라떼  ' });
  await expect(ledger.amount).toHaveValue('');
  await expect(ledger.memo).toHaveValue('');
  await expect(ledger.category).toHaveValue('카페·간식');
  await expect(ledger.amount).toBeFocused();

  await ledger.kind.selectOption({ label: '수입' });
  await expect(ledger.category).toHaveValue('월급');
  await ledger.addEntry({ amount: '2500000' });

  await expect(ledger.statValue('지출')).toHaveText('21,000원');
  await expect(ledger.statValue('수입')).toHaveText('2,500,000원');
  // Newest first: today's income above today's coffee, then yesterday's chat entry.
  await expect(ledger.day('3월 10일 (월)').locator('.ledger__entry')).toHaveText([
    /^월급\+2,500,000원/,
    /^카페·간식라떼12,000원/,
  ]);
  await expect(ledger.entry('+2,500,000원').locator('.is-down')).toHaveText('+2,500,000원');
  await expect(ledger.day('3월 9일 (일)')).toBeVisible();
  await expect(ledger.categoryCard.locator('.ledger__line')).toHaveText(['카페·간식 1건12,000원', '식비 1건9,000원']);
  // The line stays: later saves do not clear it.
  await expect(ledger.errorLine).toHaveText('금액은 1원부터 1억 원까지예요');

  // Closing the question keeps the entry; confirming deletes it.
  await ledger.entry('라떼').getByRole('button', { name: '지우기' }).click();
  await page.getByRole('dialog', { name: '이 기록을 지울까요?' }).getByRole('button', { name: '취소' }).click();
  await expect(ledger.entry('라떼')).toBeVisible();
  await ledger.deleteEntry('라떼');
  await expect(ledger.entry('라떼')).toHaveCount(0);
  await expect(ledger.statValue('지출')).toHaveText('9,000원');
  await expect(ledger.categoryCard.locator('.ledger__line')).toHaveText(['식비 1건9,000원']);
});

test('budgets show what is left, turn red when overspent and go away at 0', async ({
  page,
  app,
  onboardedAccount,
  signIn,
}, testInfo) => {
  await seed(app, onboardedAccount, [
    { kind: 'income', amount_krw: 3_200_000, category: '월급', memo: '3월 월급', occurred_on: '2025-03-05' },
    { kind: 'expense', amount_krw: 48_000, category: '교통', memo: '교통카드 충전', occurred_on: '2025-03-03' },
    { kind: 'expense', amount_krw: 4_500, category: '카페·간식', memo: '아메리카노', occurred_on: '2025-03-07', source: 'chat' },
    { kind: 'expense', amount_krw: 650_000, category: '주거·통신', memo: '월세', occurred_on: '2025-03-01' },
    { kind: 'expense', amount_krw: 39_800, category: '쇼핑', memo: '운동화 세일', occurred_on: '2025-03-08' },
  ]);
  const ledger = await openLedger(page, signIn, onboardedAccount);
  await expect(ledger.statValue('전체 예산 남은 돈')).toHaveText('예산 없음');
  await expect(ledger.budgetCard).toContainText(
    '아직 예산이 없어요. 아래에서 정하거나 채팅에서 "한 달 예산 150만원"이라고 말해 주세요',
  );

  await expect(ledger.saveBudgetButton).toBeDisabled();
  await ledger.saveBudget('전체', '1,000,000원');
  await expect(ledger.budgetAmount).toHaveValue('');
  await ledger.saveBudget('식비', '300000');
  await expect(ledger.budgetLine('식비')).toContainText('0원 / 300,000원');
  await expect(ledger.statValue('전체 예산 남은 돈')).toHaveText('257,700원 74% 씀');

  await ledger.addEntry({ category: '식비', amount: '320,000', memo: '회식' });
  await expect(ledger.statValue('전체 예산 남은 돈')).toHaveText('62,300원 넘음 106% 씀');
  await expect(ledger.statValue('전체 예산 남은 돈')).toHaveClass(/is-up/);
  await expect(ledger.budgetCard.locator('.ledger__budget > .ledger__line > span:first-child')).toHaveText([
    '전체',
    '식비',
  ]);
  const food = ledger.budgetLine('식비');
  await expect(food.locator('.ledger__amount')).toHaveText('320,000원 / 300,000원');
  await expect(food.locator('.ledger__amount')).toHaveClass(/is-up/);
  const fill = food.locator('.budget-bar__fill');
  await expect(fill).toHaveClass(/is-over/);
  const [fillColour, dangerColour, fillWidth, trackWidth] = await fill.evaluate((element) => {
    const probe = document.createElement('span');
    probe.style.color = 'var(--color-danger)';
    document.body.append(probe);
    const danger = getComputedStyle(probe).color;
    probe.remove();
    return [
      getComputedStyle(element).backgroundColor,
      danger,
      element.getBoundingClientRect().width,
      element.parentElement!.getBoundingClientRect().width,
    ] as const;
  });
  expect(fillColour).toBe(dangerColour);
  expect(fillWidth).toBe(trackWidth);
  await page.screenshot({ path: testInfo.outputPath('ledger.png'), fullPage: true });

  // Too small is refused and the typed amount kept; a new amount replaces the old one.
  await ledger.saveBudget('식비', '500');
  await expect(ledger.errorLine).toHaveText('예산은 1,000원부터예요');
  await expect(ledger.budgetAmount).toHaveValue('500');
  await ledger.saveBudget('식비', '400,000');
  await expect(food.locator('.ledger__amount')).toHaveText('320,000원 / 400,000원');
  await expect(ledger.budgetLine('식비')).toHaveCount(1);
  await expect(fill).not.toHaveClass(/is-over/);

  await ledger.saveBudget('전체', '0');
  await expect(ledger.statValue('전체 예산 남은 돈')).toHaveText('예산 없음');
  await expect(ledger.budgetLine('전체')).toHaveCount(0);
  await expect(ledger.budgetLine('식비')).toHaveCount(1);
});

test('steps back a month and forward again, with months that begin on the 25th', async ({
  page,
  app,
  onboardedAccount,
  signIn,
}) => {
  await seed(
    app,
    onboardedAccount,
    [
      { kind: 'expense', amount_krw: 7_000, category: '식비', memo: '2월 말 점심', occurred_on: '2025-02-26' },
      { kind: 'expense', amount_krw: 15_000, category: '문화·여가', memo: '영화', occurred_on: '2025-02-24' },
      { kind: 'expense', amount_krw: 1_250, category: '교통', memo: '버스', occurred_on: '2025-01-25' },
    ],
    25,
  );
  const ledger = await openLedger(page, signIn, onboardedAccount);
  await expect(ledger.monthLabel).toHaveText('이번 달');
  await expect(ledger.stat('지출')).toContainText('지출 · 2월 25일 ~ 3월 24일');
  await expect(ledger.statValue('지출')).toHaveText('7,000원');

  await ledger.previousButton.click();
  await expect(ledger.monthLabel).toHaveText('1월 25일 ~ 2월 24일');
  await expect(ledger.stat('지출')).toContainText('지출 · 1월 25일 ~ 2월 24일');
  await expect(ledger.statValue('지출')).toHaveText('16,250원');
  await expect(ledger.entriesCard.locator('.ledger__day-heading')).toHaveText(['2월 24일 (월)', '1월 25일 (토)']);
  await expect(ledger.nextButton).toBeEnabled();

  await ledger.previousButton.click();
  await expect(ledger.monthLabel).toHaveText('12월 25일 ~ 1월 24일');
  await expect(ledger.entriesCard).toContainText('아직 기록이 없어요');
  await expect(ledger.categoryCard).toContainText('이 기간 지출 기록이 없어요');
  await expect(ledger.statValue('지출')).toHaveText('0원');
  await expect(ledger.statValue('수입')).toHaveText('0원');

  await ledger.nextButton.click();
  await ledger.nextButton.click();
  await expect(ledger.monthLabel).toHaveText('이번 달');
  await expect(ledger.nextButton).toBeDisabled();
  await expect(ledger.entry('2월 말 점심')).toBeVisible();
});

test('a failing service shows its sentence and keeps the month on screen', async ({ page, app, onboardedAccount, signIn }) => {
  await seed(app, onboardedAccount, [
    { kind: 'expense', amount_krw: 9_000, category: '식비', memo: '점심', occurred_on: '2025-03-04' },
  ]);
  const ledger = await openLedger(page, signIn, onboardedAccount);
  await expect(ledger.entry('점심')).toBeVisible();

  // The connection to the service drops. The client tries a read three more times (1 s, 2 s, 4 s apart)
  // before it gives up.
  await page.route('**/rest/v1/ledger_entries**', (route) => route.abort('connectionrefused'));
  await ledger.previousButton.click();
  await expect(ledger.errorLine).toHaveText(/^가계부를 불러오지 못했어요: .+/, { timeout: 15_000 });
  await expect(ledger.entry('점심')).toBeVisible();
  await expect(ledger.stat('지출')).toContainText('3월 1일 ~ 3월 31일');

  await ledger.addEntry({ amount: '5,000', memo: '간식' });
  await expect(ledger.errorLine).toHaveText(/^기록하지 못했어요: .+/);
  await expect(ledger.amount).toHaveValue('5,000');
  await expect(ledger.memo).toHaveValue('간식');

  // Back online, the next load shows the month asked for; the error line stays.
  await page.unroute('**/rest/v1/ledger_entries**');
  await ledger.nextButton.click();
  await ledger.previousButton.click();
  await expect(ledger.stat('지출')).toContainText('2월 1일 ~ 2월 28일');
  await expect(ledger.errorLine).toHaveText(/^기록하지 못했어요: .+/);
});

test('a long month draws the rest of its entries as the list is scrolled to them', async ({
  page,
  app,
  onboardedAccount,
  signIn,
}) => {
  const entries: SeedEntry[] = Array.from({ length: 400 }, (_, i) => ({
    kind: 'expense',
    amount_krw: 1_000 + i,
    category: '식비',
    memo: i === 0 ? '이달 첫 기록' : `간식 ${i}`,
    occurred_on: `2025-03-${String(1 + Math.floor(i / 40)).padStart(2, '0')}`,
  }));
  await seed(app, onboardedAccount, entries);
  const ledger = await openLedger(page, signIn, onboardedAccount);
  await expect(ledger.statValue('지출')).toHaveText('479,800원');
  await expect(ledger.entry('간식 399')).toBeVisible();
  expect(await page.locator('.ledger__entry').count()).toBeLessThan(400);

  const column = page.locator('.main-layout__content');
  await expect(async () => {
    await column.evaluate((element) => element.scrollTo(0, element.scrollHeight));
    await expect(ledger.entry('이달 첫 기록')).toBeVisible({ timeout: 500 });
  }).toPass({ timeout: 15_000 });
  await expect(page.locator('.ledger__entry')).toHaveCount(400);
});
