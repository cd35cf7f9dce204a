import { WebtoonPage } from './models/webtoons';
import { clientAs, type Account, type App } from './support/app';
import { expect, test } from './support/fixtures';
import type { Page } from '@playwright/test';

// The screens' clock stands still on Thursday 13 March 2025 (Seoul), so the week starts on 목.
const THURSDAY = new Date('2025-03-13T12:00:00+09:00');
const WEEK_FROM_THURSDAY = ['목요일 오늘', '금요일', '토요일', '일요일', '월요일', '화요일', '수요일'];

async function seed(app: App, account: Account, rows: Array<Record<string, unknown>>) {
  const { client } = await clientAs(app, account);
  const { error } = await client.from('webtoons').insert(rows);
  if (error) throw new Error(`seeding webtoons failed: ${error.message}`);
  return client;
}

async function openWebtoons(page: Page, signIn: (page: Page, account: Account) => Promise<void>, account: Account) {
  await page.clock.setFixedTime(THURSDAY);
  await signIn(page, account);
  const webtoons = new WebtoonPage(page);
  await webtoons.open();
  return webtoons;
}

test('adds a webtoon on 목·월·일 and opens its address', async ({ page, app, onboardedAccount, signIn }) => {
  await page.context().route('https://comic.example/**', (route) =>
    route.fulfill({ contentType: 'text/html', body: '<title>화산귀환</title>' }),
  );
  const webtoons = await openWebtoons(page, signIn, onboardedAccount);
  await expect(webtoons.root).toContainText('아직 넣은 웹툰이 없어요. 위에서 제목과 연재 요일을 골라 추가해 주세요');
  await expect(webtoons.platform).toHaveValue('naver');

  // A 61st character cannot be typed; an http:// address is refused before anything is sent.
  await webtoons.title.pressSequentially('가'.repeat(61));
  await expect(webtoons.title).toHaveValue('가'.repeat(60));
  await webtoons.title.fill('화산귀환');
  await webtoons.fill({ days: ['목', '월', '일'], url: 'http://comic.example/hwasan' });
  await expect(webtoons.dayChip('목')).toHaveAttribute('aria-pressed', 'true');
  await expect(webtoons.dayChip('화')).toHaveAttribute('aria-pressed', 'false');
  await expect(webtoons.formMessage).toHaveText('주소는 https://로 시작해야 해요');
  await expect(webtoons.addButton).toBeDisabled();
  await webtoons.url.fill('https://comic.example/hwasan');
  await expect(webtoons.formMessage).toHaveText('');
  await webtoons.addButton.click();

  await expect(webtoons.title).toHaveValue('');
  await expect(webtoons.url).toHaveValue('');
  await expect(webtoons.dayChip('목')).toHaveAttribute('aria-pressed', 'false');
  await expect(webtoons.title).toBeFocused();
  await expect(webtoons.dayHeadings()).toHaveText(WEEK_FROM_THURSDAY);
  await expect(webtoons.rows('화산귀환')).toHaveCount(3);
  for (const day of ['월', '목', '일']) {
    await expect(webtoons.dayCard(day).locator('.webtoon-row__detail')).toHaveText('네이버웹툰 · 월·목·일');
  }
  await expect(webtoons.dayCard('화')).toContainText('없음');
  const { client } = await clientAs(app, onboardedAccount);
  expect((await client.from('webtoons').select('days, url, status').single()).data).toEqual({
    days: ['mon', 'thu', 'sun'],
    url: 'https://comic.example/hwasan',
    status: 'reading',
  });

  // The title opens its address in a new tab outside the host.
  const link = webtoons.dayCard('목').getByRole('button', { name: '화산귀환' });
  await expect(link).toHaveAttribute('title', '눌러서 열기');
  const [opened] = await Promise.all([page.context().waitForEvent('page'), link.click()]);
  await expect(opened).toHaveURL('https://comic.example/hwasan');
  await opened.close();
});

test('edits a webtoon, pauses it and deletes it', async ({ page, app, onboardedAccount, signIn }) => {
  const client = await seed(app, onboardedAccount, [
    { title: '화산귀환', days: ['mon', 'thu', 'sun'], platform: 'naver', url: 'https://comic.example/hwasan' },
  ]);
  const webtoons = await openWebtoons(page, signIn, onboardedAccount);

  // Edit: the fields start from the webtoon; "취소" empties them again.
  await webtoons.dayCard('일').getByRole('button', { name: '고치기' }).click();
  await expect(webtoons.title).toHaveValue('화산귀환');
  await expect(webtoons.title).toBeFocused();
  await expect(webtoons.url).toHaveValue('https://comic.example/hwasan');
  await webtoons.cancelButton.click();
  await expect(webtoons.title).toHaveValue('');
  await expect(webtoons.addButton).toBeVisible();

  await webtoons.dayCard('월').getByRole('button', { name: '고치기' }).click();
  await webtoons.fill({ title: '화산귀환 2부', days: ['일', '수'], platform: '카카오웹툰', url: '' });
  await webtoons.saveEditButton.click();
  await expect(webtoons.addButton).toBeVisible();
  await expect(webtoons.rows('화산귀환 2부')).toHaveCount(3);
  await expect(webtoons.dayCard('수').locator('.webtoon-row__detail')).toHaveText('카카오웹툰 · 월·수·목');
  await expect(webtoons.dayCard('일')).toContainText('없음');
  // Without an address the title is plain text.
  await expect(webtoons.dayCard('수').getByRole('button', { name: '화산귀환 2부' })).toHaveCount(0);

  // Paused, it leaves the week for the resting card.
  await webtoons.setStatus('화산귀환 2부', '쉬는 중');
  await expect(webtoons.rows('화산귀환 2부')).toHaveCount(1);
  await expect(webtoons.resting.locator('.webtoon-row__detail')).toHaveText('카카오웹툰 · 월·수·목 · 쉬는 중');
  await expect(webtoons.resting).toContainText('알림에는 안 나와요');
  await expect(webtoons.resting.getByRole('combobox', { name: '상태' })).toBeFocused();
  await expect(webtoons.week.locator('.webtoon-row')).toHaveCount(0);

  // Closing the question keeps it; confirming deletes it.
  await webtoons.resting.getByRole('button', { name: '지우기' }).click();
  await page.getByRole('dialog', { name: '"화산귀환 2부"을(를) 목록에서 지울까요?' }).getByRole('button', { name: '취소' }).click();
  await expect(webtoons.rows('화산귀환 2부')).toHaveCount(1);
  await webtoons.delete('화산귀환 2부');
  await expect(webtoons.root).toContainText('아직 넣은 웹툰이 없어요');
  expect((await client.from('webtoons').select('id')).data).toEqual([]);
});

test('a failing service shows its sentence and keeps the list on screen', async ({ page, app, onboardedAccount, signIn }) => {
  await seed(app, onboardedAccount, [
    { title: '나노마신', days: ['tue', 'fri'], platform: 'naver', url: null },
    { title: '전지적 독자 시점', days: ['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun'], platform: 'naver', url: null },
  ]);
  const webtoons = await openWebtoons(page, signIn, onboardedAccount);
  await expect(webtoons.dayCard('목').locator('.webtoon-row__detail')).toHaveText('네이버웹툰 · 매일');

  // The service refuses every change for a while.
  const refuse = (route: import('@playwright/test').Route) =>
    route.request().method() === 'GET'
      ? route.fallback()
      : route.fulfill({ status: 503, contentType: 'application/json', body: JSON.stringify({ code: 'XX000', message: '점검 중이에요' }) });
  await page.route('**/rest/v1/webtoons**', refuse);
  await webtoons.setStatus('나노마신', '완결·하차');
  await expect(webtoons.errorLine).toHaveText('바꾸지 못했어요: 점검 중이에요');
  await expect(webtoons.rows('나노마신')).toHaveCount(2);
  await expect(webtoons.rows('나노마신').first().getByRole('combobox', { name: '상태' })).toHaveValue('reading');

  await webtoons.add({ title: '신의 탑', days: ['일'] });
  await expect(webtoons.errorLine).toHaveText('추가하지 못했어요: 점검 중이에요');
  await expect(webtoons.title).toHaveValue('신의 탑');
  await expect(webtoons.dayChip('일')).toHaveAttribute('aria-pressed', 'true');

  await webtoons.delete('전지적 독자 시점');
  await expect(webtoons.errorLine).toHaveText('지우지 못했어요: 점검 중이에요');
  await expect(webtoons.rows('전지적 독자 시점')).toHaveCount(7);

  // Back online, the next change clears the line.
  await page.unroute('**/rest/v1/webtoons**', refuse);
  await webtoons.addButton.click();
  await expect(webtoons.errorLine).toHaveCount(0);
  await expect(webtoons.dayCard('일').locator('.webtoon-row__title')).toHaveText(['신의 탑', '전지적 독자 시점']);
});
