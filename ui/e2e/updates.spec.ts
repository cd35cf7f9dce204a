import type { Page } from '@playwright/test';
import { expect, test } from './support/fixtures';
import { Sidebar } from './models/shell';

// The screens as they run inside the host, in Chromium: a scripted bridge stands in for the host's update
// channel (the real channel is tested against the real host under Xvfb). Each step is held until the
// test releases it, so every state of the banner and the sidebar's button can be looked at.
async function installScriptedHost(page: Page) {
  await page.addInitScript(() => {
    type Pending = { resolve: (value: unknown) => void; reject: (reason: unknown) => void };
    const listeners = new Map<string, (payload: unknown) => void>();
    const pending = new Map<string, Pending>();
    const held = (name: string) => new Promise((resolve, reject) => pending.set(name, { resolve, reject }));
    const control = {
      calls: [] as Array<[string, unknown]>,
      release(name: string, value: unknown) {
        pending.get(name)?.resolve(value);
        pending.delete(name);
      },
      fail(name: string, reason: unknown) {
        pending.get(name)?.reject(reason);
        pending.delete(name);
      },
      isHeld: (name: string) => pending.has(name),
      send(payload: unknown) {
        for (const [event, handler] of listeners) if (event.startsWith('updater://')) handler(payload);
      },
    };
    Object.assign(window, { hostControl: control });
    Object.defineProperty(window, '__neugeut', {
      value: Object.freeze({
        label: 'main',
        invoke(command: string, args: unknown) {
          control.calls.push([command, args]);
          if (command === 'app_info') {
            return Promise.resolve({ name: '느긋살이', version: '0.1.1', shellVersion: '2.50.6', os: 'linux' });
          }
          if (command === 'lol_status') return Promise.resolve({ kind: 'idle' });
          return held(command);
        },
        listen(event: string, handler: (payload: unknown) => void) {
          listeners.set(event, handler);
          return () => listeners.delete(event);
        },
      }),
    });
  });
}

type Control = {
  release(name: string, value: unknown): void;
  fail(name: string, reason: unknown): void;
  isHeld(name: string): boolean;
  send(payload: unknown): void;
  calls: Array<[string, unknown]>;
};
declare global {
  interface Window {
    hostControl: Control;
  }
}

test('the user checks, is offered an update, follows its download, and sees a failure', async ({
  page,
  onboardedAccount,
  signIn,
}, testInfo) => {
  await installScriptedHost(page);
  await signIn(page, onboardedAccount);
  const sidebar = new Sidebar(page);
  const button = sidebar.version.getByRole('button');
  await expect(button).toHaveText('업데이트 확인');

  await button.click();
  await expect(button).toHaveText('확인 중…');
  await expect(button).toBeDisabled();
  await page.waitForFunction(() => window.hostControl.isHeld('updater.check'));
  await page.evaluate(() =>
    window.hostControl.release('updater.check', {
      rid: 1,
      currentVersion: '0.1.1',
      version: '0.2.0',
      date: '2026-12-01T09:00:00Z',
      body: '가계부가 빨라졌어요',
      rawJson: {},
    }),
  );
  const banner = page.locator('.update-banner');
  await expect(banner).toHaveAttribute('role', 'status');
  await expect(banner.locator('.update-banner__text')).toHaveText(
    '새 버전 v0.2.0이 있어요 · 가계부가 빨라졌어요. 받으면 앱이 잠깐 꺼졌다 다시 켜져요',
  );
  await expect(button).toHaveText('새 버전 있음');
  await page.screenshot({ path: testInfo.outputPath('update-available.png') });

  // The banner stays at the top while the content column scrolls.
  const top = await banner.boundingBox();
  await page.locator('.main-layout__content').evaluate((column) => column.scrollBy(0, 400));
  expect((await banner.boundingBox())?.y).toBe(top?.y);

  await banner.getByRole('button', { name: '지금 업데이트' }).click();
  await expect(banner).toHaveText('v0.2.0 받는 중… · 끝나면 다시 켜져요');
  await expect(button).toHaveText('받는 중…');
  await expect(button).toBeDisabled();
  await page.evaluate(() => {
    window.hostControl.send({ event: 'Started', data: { contentLength: 4000 } });
    window.hostControl.send({ event: 'Progress', data: { chunkLength: 1500 } });
  });
  await expect(banner).toHaveText('v0.2.0 받는 중 38% · 끝나면 다시 켜져요');
  await page.screenshot({ path: testInfo.outputPath('update-downloading.png') });

  await page.evaluate(() =>
    window.hostControl.fail('updater.download_and_install', '서명이 맞지 않아요: 다른 키로 서명된 파일이에요'),
  );
  await expect(banner).toHaveAttribute('role', 'alert');
  await expect(banner.locator('.update-banner__text')).toHaveText(
    '업데이트하지 못했어요: 서명이 맞지 않아요: 다른 키로 서명된 파일이에요',
  );
  await expect(button).toHaveText('업데이트 확인');
  await page.screenshot({ path: testInfo.outputPath('update-error.png') });
  await banner.getByRole('button', { name: '닫기' }).click();
  await expect(banner).toHaveCount(0);
  expect(await page.evaluate(() => window.hostControl.calls.map(([command]) => command))).not.toContain(
    'process.restart',
  );
});
