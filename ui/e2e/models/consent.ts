import type { Locator, Page } from '@playwright/test';

export class ConsentScreen {
  readonly subtitle: Locator;
  readonly items: Locator;
  readonly approveButton: Locator;
  readonly denyButton: Locator;
  readonly failure: Locator;

  constructor(readonly page: Page) {
    this.subtitle = page.getByText('이 앱이 내 느긋살이 계정으로 아래 정보를 읽으려고 해요');
    this.items = page.locator('.consent__items li');
    this.approveButton = page.getByRole('button', { name: '허락' });
    this.denyButton = page.getByRole('button', { name: '거절' });
    this.failure = page.getByRole('heading', { name: '연결하지 못했어요' });
  }

  title(clientName: string): Locator {
    return this.page.getByRole('heading', { name: clientName });
  }
}
