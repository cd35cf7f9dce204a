import { expect, type Locator, type Page } from '@playwright/test';
import { Sidebar } from './shell';

export interface TradeInput {
  /** Typed into the search; the result whose name starts with `pick` is chosen. Left out when fixed. */
  search?: string;
  pick?: string;
  side?: '원래 들고 있음' | '샀어' | '팔았어';
  quantity: string;
  price: string;
  date?: string;
  reason?: string;
}

// The investment page: figures, holdings, the selected holding's panel, the review and the trade dialog.
export class InvestPage {
  readonly root: Locator;
  readonly addButton: Locator;
  readonly refreshChip: Locator;
  readonly errorCard: Locator;
  readonly holdings: Locator;
  readonly detail: Locator;
  readonly tradesCard: Locator;
  readonly review: Locator;
  readonly news: Locator;
  readonly dialog: Locator;
  readonly dialogError: Locator;

  constructor(readonly page: Page) {
    this.root = page.locator('.invest');
    this.addButton = this.root.getByRole('button', { name: '매매 기록 추가', exact: true });
    this.refreshChip = this.root.getByRole('button', { name: '새로고침', exact: true });
    this.errorCard = this.root.locator('.invest__error');
    this.holdings = this.root.getByRole('region', { name: '보유 종목' });
    this.detail = this.root.locator('.invest__detail');
    this.tradesCard = this.detail.locator('.holding-trades');
    this.review = this.root.locator('.review');
    this.news = this.detail.locator('.news');
    this.dialog = page.getByRole('dialog', { name: '매매 기록 추가' });
    this.dialogError = this.dialog.getByRole('alert');
  }

  /** Opens the page from the sidebar and waits until the journal is on screen. */
  async open(): Promise<void> {
    await new Sidebar(this.page).pageButton('투자').click();
    await expect(this.root.getByText('불러오는 중…')).toHaveCount(0);
  }

  stat(label: string): Locator {
    return this.root.locator('.stat').filter({ has: this.page.locator('.stat__label', { hasText: label }) });
  }

  statValue(label: string): Locator {
    return this.stat(label).locator('.stat__value');
  }

  /** The holdings row of the instrument whose display name is `name`. */
  holding(name: string): Locator {
    return this.holdings
      .locator('.holdings__row')
      .filter({ has: this.page.getByRole('button', { name, exact: true }) });
  }

  tradeLine(text: string | RegExp): Locator {
    return this.tradesCard.locator('.holding-trades__line').filter({ hasText: text });
  }

  /** Fills the open dialog and presses "기록하기". */
  async fillTrade({ search, pick, side, quantity, price, date, reason }: TradeInput): Promise<void> {
    if (search !== undefined) {
      await this.dialog.getByLabel('종목 찾기').fill(search);
      await this.dialog.getByRole('button', { name: new RegExp(`^${pick ?? search}`) }).first().click();
    }
    if (side) await this.dialog.getByRole('button', { name: side, exact: true }).click();
    await this.dialog.getByLabel(/^수량/).fill(quantity);
    await this.dialog.getByLabel(/^(평단|가격) \(/).fill(price);
    if (date) await this.dialog.getByLabel('날짜', { exact: true }).fill(date);
    if (reason !== undefined) await this.dialog.getByLabel('이유 한 줄 (선택, 매매 일지)').fill(reason);
    await this.dialog.getByRole('button', { name: '기록하기' }).click();
  }

  /** Adds a trade and waits for the dialog to close. */
  async addTrade(input: TradeInput, from: Locator = this.addButton): Promise<void> {
    await from.click();
    await this.fillTrade(input);
    await expect(this.dialog).toHaveCount(0);
  }

  async deleteTrade(line: Locator): Promise<void> {
    await line.getByRole('button', { name: '지우기' }).click();
    const confirm = this.page.getByRole('dialog', { name: /기록을 지울까요\?$/ });
    await confirm.getByRole('button', { name: '지우기' }).click();
    await expect(confirm).toHaveCount(0);
  }
}

// The selected holding's chart card.
export class ChartCardModel {
  readonly root: Locator;
  readonly chart: Locator;
  readonly legend: Locator;
  readonly legendDate: Locator;
  readonly tiles: Locator;

  constructor(readonly page: Page) {
    this.root = page.locator('.chart-card');
    this.chart = this.root.locator('.chart-card__chart');
    this.legend = this.root.locator('.chart-legend');
    this.legendDate = this.legend.locator('.chart-legend__date');
    this.tiles = this.root.locator('.indicator-tiles__tile');
  }

  interval(label: '일봉' | '주봉' | '월봉'): Locator {
    return this.root.getByRole('tab', { name: label });
  }

  tile(label: string): Locator {
    return this.tiles.filter({ has: this.page.locator('dt', { hasText: new RegExp(`^${label}$`) }) }).locator('dd');
  }

  /** The number of bars the widget was built with. */
  async bars(): Promise<number> {
    return Number(await this.chart.getAttribute('data-bars'));
  }
}
