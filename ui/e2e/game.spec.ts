import { initials } from '../game/search';
import { MiniWindow } from './models/assistant';
import { FakeHost, GamePage } from './models/game';
import { expect, test } from './support/fixtures';

// The bundled sample data's stamp, in the tests' time zone (Asia/Seoul).
const SOURCE_LINE = '샘플 데이터 (OP.GG 아님) · 11월 19일 09:00 기준';
const IDLE_LINE = '게임이 시작되면(로딩이 끝나면) 내 챔피언으로 자동으로 바뀌어요';
const detected = (championKey: string | null, championName: string, gameMode: string | null = null) => ({
  kind: 'detected',
  championKey,
  championName,
  gameMode,
});

test('a champion chosen by its initials fills the four tabs from the service', async ({ page, onboardedAccount, signIn }, testInfo) => {
  await page.setViewportSize({ width: 1280, height: 900 });
  await signIn(page, onboardedAccount);
  const game = new GamePage(page);
  await game.open();
  await expect(page.getByRole('heading', { name: '게임' })).toBeVisible();
  // Outside the host there is no status, so no line about it.
  await expect(game.statusLine).toHaveCount(0);

  // The placeholder's own example: both names begin with those consonants, in catalogue order.
  await game.search('ㅇㅈㄹ');
  await expect(game.options.getByRole('button')).toHaveText(['아지르 Azir', '이즈리얼 Ezreal']);
  // The arrows move the highlight while the caret stays in the field; typing starts it from the top.
  await game.picker.press('ArrowDown');
  await expect(game.options.getByRole('button').nth(1)).toHaveAttribute('aria-current', 'true');
  await expect(game.picker).toBeFocused();
  await page.screenshot({ path: testInfo.outputPath('game-picker.png') });
  await game.picker.press('End');
  await game.picker.pressSequentially('ㅇ');
  await expect(game.options.getByRole('button')).toHaveText(['이즈리얼 Ezreal']);
  await game.picker.press('Enter');
  await expect(game.picked).toHaveText('이즈리얼');
  await expect(game.changeButton).toBeFocused();

  await expect(game.tab('증강')).toHaveAttribute('aria-selected', 'true');
  await expect(game.cards.first()).toBeVisible();
  expect(await game.cards.count()).toBeGreaterThan(10);
  await expect(game.cards.first().locator('.game__badge')).toHaveText('많이 고름');
  await expect(game.sourceLine).toHaveText(SOURCE_LINE);
  await page.screenshot({ path: testInfo.outputPath('game-augments.png'), fullPage: true });

  await game.tab('스킬·빌드').click();
  await expect(game.cards.locator('.game__key')).toHaveText(['패시브', 'Q', 'W', 'E', 'R']);
  await expect(game.card('신비한 화살')).toContainText('재사용 5.5/5.25/5/4.75/4.5초');
  await expect(game.card('정조준 일격')).toContainText('재사용 120초');
  await expect(game.card('칼바람 빌드 (샘플 데이터)')).toContainText('삼위일체 → 무라마나 → 칠흑의 양날 도끼');
  await expect(game.sourceLine).toHaveText(SOURCE_LINE);
  await page.screenshot({ path: testInfo.outputPath('game-skills.png'), fullPage: true });

  await game.tab('아이템').click();
  await expect(game.cards.first()).toBeVisible();
  await expect(game.panel).not.toContainText('포로 간식');
  await game.panel.getByRole('searchbox', { name: '아이템 찾기' }).fill('ㅁㅎ');
  await expect(game.card('무한의 대검')).toContainText('골드');
  await expect(game.sourceLine).toHaveText(SOURCE_LINE);
  await game.panel.getByRole('searchbox', { name: '아이템 찾기' }).fill('');
  await page.screenshot({ path: testInfo.outputPath('game-items.png'), fullPage: true });

  await game.tab('영상').click();
  await expect(game.panel.locator('.game__video small')).toHaveText(['이즈리얼 칼바람 강의', '이즈리얼 매드무비', '증바람 이즈리얼']);
  await page.screenshot({ path: testInfo.outputPath('game-videos.png'), fullPage: true });

  // The choice survives leaving the page and coming back.
  await page.reload();
  await game.open();
  await expect(game.picked).toHaveText('이즈리얼');
  await expect(game.tab('영상')).toHaveAttribute('aria-selected', 'true');
});

test('searching augments by initials, and among the dictionary of other champions', async ({ page, onboardedAccount, signIn }) => {
  await signIn(page, onboardedAccount);
  const game = new GamePage(page);
  await game.open();
  const names = () => game.cards.locator('.game__aug-head strong').allTextContents();
  await game.choose('아리', '아리');
  await expect(game.sourceLine).toBeVisible();
  const ahri = await names();
  await game.choose('가렌', '가렌');
  await expect(game.sourceLine).toBeVisible();
  const garen = await names();

  // By initials: the champion's own augment whose name begins with them comes first.
  const search = game.panel.getByRole('searchbox', { name: '증강 찾기' });
  const own = garen.find((name) => initials(name).length >= 2)!;
  await search.fill(initials(own));
  await expect(game.cards.first().locator('.game__aug-head strong')).toHaveText(own);

  // An augment that only Ahri's list had is found in the dictionary, never among Garen's.
  const other = ahri.find((name) => !garen.includes(name))!;
  await search.fill(other);
  await expect(game.panel).toContainText('가렌 증강에는 없어요');
  await expect(game.panel.getByRole('heading', { name: '다른 챔피언 증강에서' })).toBeVisible();
  await expect(game.card(other)).toHaveCount(1);
  await expect(game.card(other).locator('.game__badge')).toHaveCount(0);
});

test("follows the host's game status and switches once per game", async ({ page, onboardedAccount, signIn }) => {
  const host = new FakeHost(page);
  await host.install({ kind: 'idle' });
  await signIn(page, onboardedAccount);
  const game = new GamePage(page);
  await game.open();
  await expect(game.statusLine).toHaveText(IDLE_LINE);

  await host.publish(detected('MonkeyKing', 'Wukong'));
  await expect(game.statusLine).toHaveText('게임에서 오공 감지');
  await expect(game.statusLine).toHaveClass(/is-on/);
  await expect(game.picked).toHaveText('오공');

  // The user looks at another champion's skills during the game; the mode becoming known changes nothing.
  await game.choose('징크스', '징크스');
  await game.tab('스킬·빌드').click();
  await host.publish(detected('MonkeyKing', 'Wukong', 'KIWI'));
  await expect(game.statusLine).toHaveText('게임에서 오공 감지 · 모드 KIWI');
  await expect(game.picked).toHaveText('징크스');
  await expect(game.tab('스킬·빌드')).toHaveAttribute('aria-selected', 'true');

  await host.publish({ kind: 'error', message: '게임 참가자 목록에서 내 이름을 찾지 못했어요' });
  await expect(game.statusLine).toHaveText('자동 감지가 안 돼요. 직접 골라 주세요 게임 참가자 목록에서 내 이름을 찾지 못했어요');
  await expect(game.statusLine).toHaveAttribute('title', '게임 참가자 목록에서 내 이름을 찾지 못했어요');
  await expect(game.picked).toHaveText('징크스');

  await host.publish(detected(null, 'Nobody Known'));
  await expect(game.statusLine).toHaveText('게임 챔피언 「Nobody Known」을 목록에서 못 찾았어요. 직접 골라 주세요');

  await host.publish({ kind: 'idle' });
  await host.publish(detected('monkeyking', '오공'));
  await expect(game.picked).toHaveText('오공');
  await expect(game.tab('증강')).toHaveAttribute('aria-selected', 'true');
});

test('a suggestion opens its YouTube search in the video window, or in the browser when chosen', async ({ page, onboardedAccount, signIn }) => {
  const host = new FakeHost(page);
  await host.install();
  await signIn(page, onboardedAccount);
  const game = new GamePage(page);
  await game.open();
  await game.choose('누누', '누누와 윌럼프');
  await game.tab('영상').click();
  await expect(game.panel).toContainText('영상 창은 다른 창 위에 떠 있어요.');

  await game.suggestion('강의').click();
  await expect.poll(() => host.calls('open_video')).toEqual([
    { command: 'open_video', args: { url: `https://www.youtube.com/results?search_query=${encodeURIComponent('누누와 윌럼프 칼바람 강의')}` } },
  ]);

  await game.panel.getByRole('checkbox', { name: '영상 창 대신 브라우저로 열기' }).check();
  await expect(game.panel).not.toContainText('영상 창은 다른 창 위에 떠 있어요.');
  await game.suggestion('증바람 플레이').click();
  await expect.poll(() => host.calls('opener.open')).toEqual([
    { command: 'opener.open', args: { url: `https://www.youtube.com/results?search_query=${encodeURIComponent('증바람 누누와 윌럼프')}` } },
  ]);
  expect(await host.calls('open_video')).toHaveLength(1);
  expect(await page.evaluate(() => localStorage.getItem('neugeut.videoTarget'))).toBe('browser');
});

test('the mini window shows the same view in compact form on its game tab', async ({ page, onboardedAccount, signIn }, testInfo) => {
  const host = new FakeHost(page);
  await host.install({ kind: 'idle' });
  await page.setViewportSize({ width: 420, height: 640 });
  await signIn(page, onboardedAccount, '/?mini=1');
  const mini = new MiniWindow(page);
  await mini.tab('게임').click();
  const game = new GamePage(page);
  await expect(game.root).toHaveClass(/is-compact/);
  await expect(game.picker).toHaveAttribute('placeholder', '챔피언 이름 (초성도 돼요: ㅇㅈㄹ)');
  await expect(page.getByRole('heading', { name: '게임' })).toHaveCount(0);
  // Idle says nothing in the small window; a detection does.
  await expect(game.statusLine).toHaveCount(0);
  await host.publish(detected('Ahri', '아리', 'KIWI'));
  await expect(game.statusLine).toHaveText('게임에서 아리 감지 · 모드 KIWI');
  await expect(game.picked).toHaveText('아리');
  await expect(game.cards.first()).toBeVisible();
  await expect(game.sourceLine).toHaveText(SOURCE_LINE);
  await page.screenshot({ path: testInfo.outputPath('game-compact.png') });

  await game.tab('스킬·빌드').click();
  await expect(game.cards.locator('.game__key')).toHaveText(['패시브', 'Q', 'W', 'E', 'R']);
  await page.screenshot({ path: testInfo.outputPath('game-compact-skills.png') });

  // A champion whose skills the sample data lacks says so, and still has its build.
  await game.choose('자헨', '자헨');
  await expect(game.cards.locator('.game__key')).toHaveText(['패시브', 'Q', 'W', 'E', 'R']);
  await expect(game.cards.first()).toContainText('샘플 데이터에 아직 없어요');
  await expect(game.card('칼바람 빌드 (샘플 데이터)')).toBeVisible();
  await expect(game.sourceLine).toHaveText(SOURCE_LINE);
  await page.screenshot({ path: testInfo.outputPath('game-compact-no-skills.png') });
});
