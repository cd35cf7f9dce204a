import { expect, type Locator, type Page } from '@playwright/test';
import { Sidebar } from './shell';

export interface EntryInput {
  kind?: '지출' | '수입';
  category?: string;
  amount: string;
  memo?: string;
  date?: string;
}

// The ledger page: month switch, figures, budgets, spending by category, the entry form and the days.
export class LedgerPage {
  readonly root: Locator;
  readonly monthLabel: Locator;
  readonly previousButton: Locator;
  readonly nextButton: Locator;
  readonly errorLine: Locator;
  readonly budgetCard: Locator;
  readonly categoryCard: Locator;
  readonly entriesCard: Locator;
  readonly kind: Locator;
  readonly category: Locator;
  readonly amount: Locator;
  readonly memo: Locator;
  readonly date: Locator;
  readonly recordButton: Locator;
  readonly budgetCategory: Locator;
  readonly budgetAmount: Locator;
  readonly saveBudgetButton: Locator;

  constructor(readonly page: Page) {
    this.root = page.locator('.ledger');
    this.monthLabel = this.root.locator('.ledger__month-label');
    this.previousButton = this.root.getByRole('button', { name: '‹ 이전' });
    this.nextButton = this.root.getByRole('button', { name: '다음 ›' });
    this.errorLine = this.root.locator('.ledger__error');
    const card = (title: string) =>
      this.root.locator('section.interest').filter({ has: page.getByRole('heading', { name: title, exact: true }) });
    this.budgetCard = card('예산');
    this.categoryCard = card('분류별 지출');
    this.entriesCard = card('기록');
    this.kind = this.root.getByLabel('종류', { exact: true });
    this.category = this.root.getByLabel('분류', { exact: true });
    this.amount = this.root.getByLabel('금액', { exact: true });
    this.memo = this.root.getByLabel('메모', { exact: true });
    this.date = this.root.getByLabel('날짜', { exact: true });
    this.recordButton = this.root.getByRole('button', { name: '기록', exact: true });
    this.budgetCategory = this.root.getByLabel('예산 분류', { exact: true });
    this.budgetAmount = this.root.getByLabel('예산 금액', { exact: true });
    this.saveBudgetButton = this.root.getByRole('button', { name: '예산 저장', exact: true });
  }

  /** Opens the page from the sidebar and waits for its month. */
  async open(): Promise<void> {
    await new Sidebar(this.page).pageButton('가계부').click();
    await expect(this.stat('수입')).toBeVisible();
  }

  /** The stat card whose label starts with `label`. */
  stat(label: string): Locator {
    return this.root.locator('.stat').filter({ has: this.page.locator('.stat__label', { hasText: label }) });
  }

  statValue(label: string): Locator {
    return this.stat(label).locator('.stat__value');
  }

  budgetLine(label: string): Locator {
    return this.budgetCard
      .locator('.ledger__budget')
      .filter({ has: this.page.locator('.ledger__line > span:first-child', { hasText: new RegExp(`^${label}$`) }) });
  }

  day(heading: string): Locator {
    return this.root.getByRole('region', { name: heading, exact: true });
  }

  entry(text: string): Locator {
    return this.root.locator('.ledger__entry').filter({ hasText: text });
  }

  async addEntry({ kind, category, amount, memo, date }: EntryInput): Promise<void> {
    if (kind) await this.kind.selectOption({ label: kind });
    if (category) await this.category.selectOption(category);
    await this.amount.fill(amount);
    if (memo !== undefined) await this.memo.fill(memo);
    if (date) await this.date.fill(date);
    await this.recordButton.click();
  }

  async saveBudget(category: string, amount: string): Promise<void> {
    await this.budgetCategory.selectOption(category);
    await this.budgetAmount.fill(amount);
    await this.saveBudgetButton.click();
  }

  async deleteEntry(text: string): Promise<void> {
    await this.entry(text).getByRole('button', { name: '지우기' }).click();
    const dialog = this.page.getByRole('dialog', { name: '이 기록을 지울까요?' });
    await dialog.getByRole('button', { name: '지우기' }).click();
    await expect(dialog).toHaveCount(0);
  }
}
