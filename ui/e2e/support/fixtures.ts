import { test as base, expect, type Page } from '@playwright/test';
import { clientAs, markOnboarded, sessionStorageKey, signUpAccount, startApp, type Account, type App } from './app';

// Browser tests import `test` and `expect` from here. One service and one screens build serve every
// test of a worker; every test that asks for an account gets a fresh one.
//
//   test('…', async ({ page, onboardedAccount, signIn }) => {
//     await signIn(page, onboardedAccount);   // the page opens signed in, on `/`
//   });

export interface Fixtures {
  /** A fresh signed-up account whose profile is not onboarded yet. */
  account: Account;
  /** A fresh account marked onboarded, as the phone app leaves it. */
  onboardedAccount: Account;
  /** Opens `path` on the page with the account's session already stored, as after a sign-in. */
  signIn: (page: Page, account: Account, path?: string) => Promise<void>;
  /** The demo account with its sample data; needs `test.use({ seedDemo: true })`. */
  demoAccount: Account;
}

export interface WorkerFixtures {
  app: App;
  /** Start the worker's service with the demo account (a file or block that needs it says so). */
  seedDemo: boolean;
}

export const test = base.extend<Fixtures, WorkerFixtures>({
  seedDemo: [false, { scope: 'worker', option: true }],
  app: [
    async ({ seedDemo }, use) => {
      const app = await startApp({ seedDemo });
      await use(app);
      await app.stop();
    },
    { scope: 'worker', timeout: 180_000 },
  ],
  baseURL: async ({ app }, use) => {
    await use(app.screensUrl);
  },
  account: async ({ app }, use) => {
    await use(await signUpAccount(app));
  },
  onboardedAccount: async ({ app }, use) => {
    const account = await signUpAccount(app);
    await markOnboarded(app, account.email);
    await use(account);
  },
  demoAccount: async ({ app }, use) => {
    const demo = app.service.demo;
    if (!demo) throw new Error('the demo account needs test.use({ seedDemo: true })');
    const { session } = await clientAs(app, { ...demo, userId: '' });
    await use({ ...demo, userId: session.user.id });
  },
  signIn: async ({ app }, use) => {
    await use(async (page, account, path = '/') => {
      const { session } = await clientAs(app, account);
      // Stored once per tab, before the screens start: a later sign-out and reload stays signed out.
      await page.addInitScript(
        ({ origin, key, value }) => {
          if (location.origin !== origin || sessionStorage.getItem('e2e-session-seeded') !== null) return;
          sessionStorage.setItem('e2e-session-seeded', '1');
          localStorage.setItem(key, value);
        },
        { origin: app.screensUrl, key: sessionStorageKey(app), value: JSON.stringify(session) },
      );
      await page.goto(path);
    });
  },
});

export { expect };
