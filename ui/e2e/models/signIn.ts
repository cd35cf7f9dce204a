import type { Locator, Page } from '@playwright/test';

export class SignInScreen {
  readonly title: Locator;
  readonly email: Locator;
  readonly password: Locator;
  readonly signInButton: Locator;
  readonly signUpButton: Locator;
  readonly error: Locator;

  constructor(readonly page: Page) {
    this.title = page.getByRole('heading', { name: '이메일로 시작해요' });
    this.email = page.getByLabel('이메일');
    this.password = page.getByLabel('비밀번호');
    this.signInButton = page.getByRole('button', { name: '로그인', exact: true });
    this.signUpButton = page.getByRole('button', { name: '처음이에요, 가입할게요' });
    this.error = page.locator('.field__error');
  }

  async fill(email: string, password: string) {
    await this.email.fill(email);
    await this.password.fill(password);
  }
}
