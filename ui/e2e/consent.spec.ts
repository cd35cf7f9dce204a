import { createHash, randomBytes } from 'node:crypto';
import type { Page } from '@playwright/test';
import { runServiceCommand } from '../../service/tests/support/service';
import type { App } from './support/app';
import { expect, test } from './support/fixtures';
import { ConsentScreen } from './models/consent';
import { SignInScreen } from './models/signIn';

const CLIENT_NAME = '주식 도우미';
const CALLBACK = 'https://stock-helper.example/oauth/callback';

async function registerClient(app: App): Promise<string> {
  const output = await runServiceCommand(app.service, ['--add-oauth-client', CLIENT_NAME, CALLBACK]);
  const id = /oauth-client id=(\S+)/.exec(output)?.[1];
  if (!id) throw new Error(`no client id in: ${output}`);
  return id;
}

// The requesting application's side: an authorization request with PKCE, as a relying party sends it.
function authorizeUrl(app: App, clientId: string, state: string): string {
  const verifier = randomBytes(32).toString('base64url');
  const challenge = createHash('sha256').update(verifier).digest('base64url');
  const query = new URLSearchParams({
    client_id: clientId,
    redirect_uri: CALLBACK,
    response_type: 'code',
    scope: 'openid email',
    state,
    code_challenge: challenge,
    code_challenge_method: 'S256',
  });
  return `${app.service.url}/auth/v1/oauth/authorize?${query}`;
}

// The requesting application is not running here; its callback page answers from the test.
async function catchCallback(page: Page) {
  await page.route(`${new URL(CALLBACK).origin}/**`, (route) => route.fulfill({ body: 'callback', contentType: 'text/plain' }));
}

test('a request opened without a session asks for sign-in first, then for consent; approving returns a code', async ({
  page,
  app,
  account,
}, testInfo) => {
  const clientId = await registerClient(app);
  await catchCallback(page);
  await page.goto(authorizeUrl(app, clientId, 'first'));
  await expect(page).toHaveURL(/\/oauth\/consent\?authorization_id=[A-Za-z0-9]+$/);

  const signIn = new SignInScreen(page);
  await signIn.fill(account.email, account.password);
  await signIn.signInButton.click();

  // The account is not onboarded, and the consent page is still what it sees.
  const consent = new ConsentScreen(page);
  await expect(consent.title(CLIENT_NAME)).toBeVisible();
  await expect(consent.subtitle).toBeVisible();
  await expect(consent.items).toHaveText([
    '보유 종목·수량·평단·수익률 (내가 넣은 매매 기록)',
    '내 종목 최근 소식',
    '현재가·차트 지표',
  ]);
  await expect(page.getByText(`허락하면 돌아갈 곳: ${CALLBACK}`)).toBeVisible();
  await page.screenshot({ path: testInfo.outputPath('consent.png') });

  await consent.approveButton.click();
  await page.waitForURL((url) => url.href.startsWith(CALLBACK));
  const answer = new URL(page.url()).searchParams;
  expect(answer.get('state')).toBe('first');
  expect(answer.get('code')).toMatch(/^[0-9a-f-]{36}$/);

  // A later request of the same application is already decided: the page sends the browser straight back.
  await page.goto(authorizeUrl(app, clientId, 'second'));
  await page.waitForURL((url) => url.href.startsWith(CALLBACK));
  expect(new URL(page.url()).searchParams.get('state')).toBe('second');
  expect(new URL(page.url()).searchParams.get('code')).toBeTruthy();
});

test('denying sends the refusal back to the application', async ({ page, app, onboardedAccount, signIn }) => {
  const clientId = await registerClient(app);
  await catchCallback(page);
  await signIn(page, onboardedAccount, '/');
  await page.goto(authorizeUrl(app, clientId, 'deny-me'));

  const consent = new ConsentScreen(page);
  await consent.denyButton.click();
  await page.waitForURL((url) => url.href.startsWith(CALLBACK));
  const answer = new URL(page.url()).searchParams;
  expect([answer.get('error'), answer.get('state')]).toEqual(['access_denied', 'deny-me']);
  expect(answer.get('code')).toBeNull();
});

test('an unknown request ends in the error form with the service message', async ({ page, onboardedAccount, signIn }) => {
  await signIn(page, onboardedAccount, '/oauth/consent?authorization_id=NoSuchRequest0000000000000000000');
  const consent = new ConsentScreen(page);
  await expect(consent.failure).toBeVisible();
  await expect(page.getByText('OAuth authorization not found')).toBeVisible();
  await expect(consent.approveButton).toHaveCount(0);
});
