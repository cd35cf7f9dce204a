import type { Locator, Page } from '@playwright/test';
import { Sidebar } from './shell';

const sectionTitled = (root: Locator, page: Page, title: string | RegExp) =>
  root.locator('section.interest').filter({ has: page.locator('.interest__title', { hasText: title }) });

// The dashboard: greeting, the report card and the grid of area cards.
export class DashboardPage {
  readonly root: Locator;
  readonly title: Locator;
  readonly report: Locator;
  readonly reportLabel: Locator;
  readonly reportLead: Locator;
  readonly reportItems: Locator;
  readonly reportNotice: Locator;
  readonly mascot: Locator;
  readonly grid: Locator;
  readonly cardTitles: Locator;

  constructor(readonly page: Page) {
    this.root = page.locator('.dashboard');
    this.title = this.root.locator('.page__title');
    this.report = this.root.locator('section.report');
    this.reportLabel = this.report.locator('.report__label');
    this.reportLead = this.report.locator('.report__lead');
    this.reportItems = this.report.locator('.report__list > li');
    this.reportNotice = this.report.locator('.report__notice');
    this.mascot = this.report.getByRole('img', { name: '느긋이' });
    this.grid = this.root.locator('.grid');
    this.cardTitles = this.grid.locator('.interest__title');
  }

  async open(): Promise<void> {
    await new Sidebar(this.page).pageButton('대시보드').click();
  }

  card(title: string | RegExp): Locator {
    return sectionTitled(this.grid, this.page, title);
  }

  /** What the window does when it comes back to the front. */
  async focusWindow(): Promise<void> {
    await this.page.evaluate(() => window.dispatchEvent(new Event('focus')));
  }
}

// The AI cost page: four figures, the 30-day chart and the three ranked lists.
export class CostPage {
  readonly root: Locator;
  readonly chart: Locator;
  readonly chartDays: Locator;
  readonly axis: Locator;
  readonly errorLine: Locator;

  constructor(readonly page: Page) {
    this.root = page.locator('.cost');
    this.chart = this.root.getByRole('img', { name: '최근 30일 날짜별 비용 막대' });
    this.chartDays = this.chart.locator('.cost__day');
    this.axis = this.root.locator('.cost__axis');
    this.errorLine = this.root.getByRole('alert');
  }

  async open(): Promise<void> {
    await new Sidebar(this.page).pageButton('AI 비용').click();
  }

  statValue(label: string): Locator {
    return this.root
      .locator('.stat')
      .filter({ has: this.page.locator('.stat__label', { hasText: label }) })
      .locator('.stat__value');
  }

  list(title: string): Locator {
    return sectionTitled(this.root, this.page, title);
  }

  listRows(title: string): Locator {
    return this.list(title).locator('.dash-holdings > li');
  }
}
