import { clientAs, markOnboarded } from './support/app';
import { expect, test } from './support/fixtures';
import { SignInScreen } from './models/signIn';
import { DashboardPage } from './models/daily';
import { HandoffScreen, Sidebar } from './models/shell';

test('sign up, wait on the hand-off, and continue once the phone app has onboarded the account', async ({
  page,
  app,
}, testInfo) => {
  const signIn = new SignInScreen(page);
  await page.goto('/');
  await expect(signIn.title).toBeVisible();
  await expect(signIn.email).toBeFocused();
  await page.screenshot({ path: testInfo.outputPath('sign-in.png') });

  // Five characters keep both buttons off; the sixth turns them on.
  const email = `new-${Date.now()}@example.com`;
  await signIn.fill(`  ${email}  `, '12345');
  await expect(signIn.signInButton).toBeDisabled();
  await expect(signIn.signUpButton).toBeDisabled();
  await signIn.password.fill('123456');
  await expect(signIn.signUpButton).toBeEnabled();
  await signIn.signUpButton.click();

  // The address was sent trimmed: the new account answers to it.
  const handoff = new HandoffScreen(page);
  await expect(handoff.title).toBeVisible();
  await page.screenshot({ path: testInfo.outputPath('handoff.png') });

  // Not onboarded yet: reading the profile again keeps the hand-off.
  await Promise.all([
    page.waitForResponse((response) => response.url().includes('/rest/v1/profiles')),
    handoff.doneButton.click(),
  ]);
  await expect(handoff.title).toBeVisible();

  await markOnboarded(app, email);
  await handoff.doneButton.click();
  const sidebar = new Sidebar(page);
  await expect(sidebar.currentPage).toHaveText('대시보드');
  await expect(new DashboardPage(page).report).toBeVisible();
});

test('sign-in and sign-up errors are shown in Korean and the fields keep what was typed', async ({
  page,
  account,
}) => {
  const signIn = new SignInScreen(page);
  await page.goto('/');
  const cases = [
    { action: signIn.signInButton, email: account.email, password: 'wrong-password', message: '이메일 또는 비밀번호가 맞지 않아요' },
    { action: signIn.signUpButton, email: account.email, password: 'another-pass', message: '이미 가입된 이메일이에요. 로그인해 주세요' },
    { action: signIn.signUpButton, email: 'not-an-address', password: 'secret123', message: '이메일 형식을 확인해 주세요' },
  ];
  for (const { action, email, password, message } of cases) {
    await signIn.fill(email, password);
    await action.click();
    await expect(signIn.error).toHaveText(message);
    await expect(signIn.email).toHaveValue(email);
    await expect(signIn.password).toHaveValue(password);
  }

  // Enter in the password field signs in; a success clears the way to the next screen.
  await signIn.fill(account.email, account.password);
  await signIn.password.press('Enter');
  await expect(new HandoffScreen(page).title).toBeVisible();
});

test('the session survives a reload until the user signs out', async ({ page, onboardedAccount, signIn }) => {
  await signIn(page, onboardedAccount);
  const sidebar = new Sidebar(page);
  await expect(sidebar.currentPage).toHaveText('대시보드');

  // Another page, then a reload: still signed in, and back on the dashboard.
  await sidebar.pageButton('가계부').click();
  await expect(sidebar.currentPage).toHaveText('가계부');
  await page.reload();
  await expect(sidebar.currentPage).toHaveText('대시보드');

  await sidebar.signOutButton.click();
  const signInScreen = new SignInScreen(page);
  await expect(signInScreen.title).toBeVisible();
  await page.reload();
  await expect(signInScreen.title).toBeVisible();
});

test('the main layout: sidebar with the user and no host line, and the community page', async ({
  page,
  app,
  onboardedAccount,
  signIn,
}, testInfo) => {
  const { client } = await clientAs(app, onboardedAccount);
  const { error } = await client.from('profiles').update({ honorific: 'oppa', nickname: null }).eq('id', onboardedAccount.userId);
  expect(error).toBeNull();

  await page.setViewportSize({ width: 1280, height: 820 });
  await signIn(page, onboardedAccount);
  const sidebar = new Sidebar(page);
  await expect(sidebar.nav.getByRole('button')).toHaveText([
    '대시보드',
    '비서',
    '투자',
    '가계부',
    '웹툰',
    '게임',
    'AI 비용',
    '커뮤니티',
  ]);
  await expect(sidebar.nickname).toHaveText('닉네임 없음');
  await expect(sidebar.companion).toHaveText('느긋이오빠랑 함께');

  // In a plain browser there is no version line: the profile block is the sidebar's last part.
  await expect(sidebar.version).toHaveCount(0);
  expect(await sidebar.root.evaluate((aside) => aside.lastElementChild?.className)).toBe('sidebar__profile');

  const geometry = await page.evaluate(() => {
    const aside = document.querySelector('aside.sidebar')!.getBoundingClientRect();
    const content = document.querySelector('.main-layout__content')!;
    return { sidebarWidth: aside.width, contentBackground: getComputedStyle(content).backgroundColor };
  });
  expect(geometry).toEqual({ sidebarWidth: 220, contentBackground: 'rgb(233, 228, 221)' });
  await page.screenshot({ path: testInfo.outputPath('main-layout.png') });

  await sidebar.pageButton('커뮤니티').click();
  await expect(page.getByRole('heading', { name: '커뮤니티' })).toBeVisible();
  await expect(page.getByText('다른 느긋러들이랑 기록을 나누는 공간이에요')).toBeVisible();
  await expect(page.locator('.tag')).toHaveText('나중에');
});

test('?mini=1 shows the mini window in a plain browser, and the hand-off to a user not onboarded', async ({
  page,
  onboardedAccount,
  account,
  signIn,
  context,
}) => {
  await signIn(page, onboardedAccount, '/?mini=1');
  await expect(page.getByRole('tablist').getByRole('tab')).toHaveText(['채팅', '게임']);
  await expect(page.locator('aside.sidebar')).toHaveCount(0);

  const other = await context.newPage();
  await signIn(other, account, '/?mini=1');
  await expect(new HandoffScreen(other).title).toBeVisible();
});
