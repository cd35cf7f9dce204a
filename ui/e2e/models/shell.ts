import type { Locator, Page } from '@playwright/test';

// The screens a signed-in user meets: the onboarding hand-off and the main layout with its sidebar.
export class HandoffScreen {
  readonly title: Locator;
  readonly doneButton: Locator;
  readonly signOutButton: Locator;

  constructor(readonly page: Page) {
    this.title = page.getByRole('heading', { name: '처음 왔구나? 폰 앱에서 먼저 인사하고 와' });
    this.doneButton = page.getByRole('button', { name: '폰에서 다 했어요' });
    this.signOutButton = page.getByRole('button', { name: '로그아웃' });
  }
}

export class Sidebar {
  readonly root: Locator;
  readonly nav: Locator;
  readonly currentPage: Locator;
  readonly nickname: Locator;
  readonly companion: Locator;
  readonly signOutButton: Locator;
  readonly version: Locator;

  constructor(readonly page: Page) {
    this.root = page.locator('aside.sidebar');
    this.nav = this.root.getByRole('navigation', { name: '페이지' });
    this.currentPage = this.nav.locator('[aria-current="page"]');
    this.nickname = this.root.locator('.sidebar__nickname');
    this.companion = this.root.locator('.sidebar__with');
    this.signOutButton = this.root.getByRole('button', { name: '로그아웃' });
    this.version = this.root.locator('.sidebar__version');
  }

  pageButton(label: string): Locator {
    return this.nav.getByRole('button', { name: label, exact: true });
  }
}
