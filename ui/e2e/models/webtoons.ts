import { expect, type Locator, type Page } from '@playwright/test';
import { Sidebar } from './shell';

export interface WebtoonInput {
  title?: string;
  /** Day chips to press, by label ("월" … "일"); pressing a chosen day unchooses it. */
  days?: string[];
  platform?: string;
  url?: string;
}

// The webtoon page: the form card, the week of day cards from today and the card of resting webtoons.
export class WebtoonPage {
  readonly root: Locator;
  readonly errorLine: Locator;
  readonly title: Locator;
  readonly platform: Locator;
  readonly days: Locator;
  readonly url: Locator;
  readonly addButton: Locator;
  readonly saveEditButton: Locator;
  readonly cancelButton: Locator;
  readonly formMessage: Locator;
  readonly week: Locator;
  readonly resting: Locator;

  constructor(readonly page: Page) {
    this.root = page.locator('.webtoons');
    this.errorLine = this.root.locator('.webtoons__error');
    const form = this.root.locator('.webtoon-form');
    this.title = form.getByLabel('제목', { exact: true });
    this.platform = form.getByLabel('플랫폼', { exact: true });
    this.days = form.getByRole('group', { name: '연재 요일' });
    this.url = form.getByLabel('작품 주소', { exact: true });
    this.addButton = form.getByRole('button', { name: '추가', exact: true });
    this.saveEditButton = form.getByRole('button', { name: '고치기', exact: true });
    this.cancelButton = form.getByRole('button', { name: '취소', exact: true });
    this.formMessage = form.locator('.webtoon-form__message');
    this.week = this.root.locator('.webtoon-week');
    this.resting = this.root.getByRole('region', { name: '쉬는 중 · 완결' });
  }

  /** Opens the page from the sidebar and waits for the list (or its empty note). */
  async open(): Promise<void> {
    await new Sidebar(this.page).pageButton('웹툰').click();
    await expect(this.root.locator('.webtoon-week, .webtoons__empty, .webtoons__error').first()).toBeVisible();
  }

  dayChip(label: string): Locator {
    return this.days.getByRole('button', { name: label, exact: true });
  }

  /** The day card of a weekday label ("월"), whether or not it is today's. */
  dayCard(label: string): Locator {
    return this.week.locator('.webtoon-day').filter({ has: this.page.getByRole('heading', { name: new RegExp(`^${label}요일`) }) });
  }

  dayHeadings(): Locator {
    return this.week.locator('.webtoon-day__heading');
  }

  /** Every row of the title, in the day cards and the resting card. */
  rows(title: string): Locator {
    return this.root.locator('.webtoon-row').filter({ has: this.page.locator('.webtoon-row__title', { hasText: new RegExp(`^${title}$`) }) });
  }

  async fill({ title, days, platform, url }: WebtoonInput): Promise<void> {
    if (title !== undefined) await this.title.fill(title);
    for (const day of days ?? []) await this.dayChip(day).click();
    if (platform !== undefined) await this.platform.selectOption({ label: platform });
    if (url !== undefined) await this.url.fill(url);
  }

  async add(input: WebtoonInput): Promise<void> {
    await this.fill(input);
    await this.addButton.click();
  }

  async setStatus(title: string, label: string): Promise<void> {
    await this.rows(title).first().getByRole('combobox', { name: '상태' }).selectOption({ label });
  }

  async delete(title: string): Promise<void> {
    await this.rows(title).first().getByRole('button', { name: '지우기' }).click();
    const dialog = this.page.getByRole('dialog', { name: `"${title}"을(를) 목록에서 지울까요?` });
    await dialog.getByRole('button', { name: '지우기' }).click();
    await expect(dialog).toHaveCount(0);
  }
}
