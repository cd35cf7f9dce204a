import type { Page, Route } from '@playwright/test';
import { ChatScreen, FAILURE_LINE, MemoriesDialog, MiniWindow } from './models/assistant';
import { LedgerPage } from './models/ledger';
import { expect, test } from './support/fixtures';

const CHAT_PATH = '/functions/v1/chat';

async function openAssistant(page: Page): Promise<ChatScreen> {
  const chat = new ChatScreen(page);
  await chat.open();
  return chat;
}

// Most tests start on the assistant page of a fresh onboarded account.
const chatTest = test.extend<{ chat: ChatScreen }>({
  chat: async ({ page, onboardedAccount, signIn }, use) => {
    await signIn(page, onboardedAccount);
    await use(await openAssistant(page));
  },
});

/** Records every text the last reply bubble shows, to tell a streamed reply from one drawn at once. */
async function watchReplyTexts(page: Page): Promise<() => Promise<string[]>> {
  await page.evaluate(() => {
    const seen: string[] = [];
    (window as unknown as { replyTexts: string[] }).replyTexts = seen;
    new MutationObserver(() => {
      const bubbles = document.querySelectorAll('.chat__turn .bubble--bot');
      const text = bubbles[bubbles.length - 1]?.textContent ?? '';
      if (seen.at(-1) !== text) seen.push(text);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  return () => page.evaluate(() => (window as unknown as { replyTexts: string[] }).replyTexts);
}

chatTest('a suggestion starts a conversation and the reply streams in', async ({ page, chat }) => {
  await expect(chat.messages).toContainText('왔어? 뭐든 던져봐');
  await expect(chat.messages.getByRole('button')).toHaveText(['뭐해', '오늘 운동 뭐 하지?', '야식 먹어도 돼?', '요즘 너무 피곤해']);
  await expect(chat.root.getByText('아직 대화가 없어요')).toBeVisible();

  const texts = await watchReplyTexts(page);
  const request = page.waitForRequest((r) => r.url().endsWith(CHAT_PATH));
  await chat.suggestion('야식 먹어도 돼?').click();
  expect((await request).postDataJSON()).toEqual({ message: '야식 먹어도 돼?', client: 'desktop' });

  await expect(chat.userBubbles()).toHaveText(['야식 먹어도 돼?']);
  await chat.waitForReply();
  const reply = (await chat.lastReplyText().textContent()) ?? '';
  expect(reply.length).toBeGreaterThan(0);
  expect(reply).not.toContain('**');
  // Pieces arrived one after another: the bubble showed growing beginnings of the final text.
  const shown = (await texts()).filter((text) => text !== '');
  expect(shown.length).toBeGreaterThan(1);
  for (const text of shown) expect(reply.startsWith(text)).toBe(true);

  // The service created the conversation with the first message; the list shows it, open.
  await expect(chat.conversations).toHaveCount(1);
  await expect(chat.conversations.first()).toHaveAttribute('aria-current', 'true');
  await expect(chat.input).toBeFocused();
});

chatTest('an expense said in chat shows its card; saving it puts it on the ledger page', async ({ page, chat }) => {
  await chat.send('점심 김밥 9000원');

  const card = chat.actionCard(/김밥/);
  await expect(card.getByRole('button', { name: '저장' })).toBeVisible();
  await card.getByRole('button', { name: '저장' }).click();
  await expect(card).toContainText('가계부에 적었어');
  await expect(card.getByRole('button')).toHaveCount(0);
  await expect(card).toBeFocused();

  const ledger = new LedgerPage(page);
  await ledger.open();
  const entry = ledger.entry('김밥');
  await expect(entry).toContainText('채팅');
  await expect(entry).toContainText('9,000');
});

chatTest('with autosave on, a record is saved at once and can be undone', async ({ page, chat }) => {
  await expect(chat.autosave).not.toBeChecked();
  await chat.autosave.check();
  await expect(chat.autosave).toBeChecked();
  await expect(chat.autosave).toBeEnabled();
  // Disabled while it wrote, it still has the keyboard focus afterwards.
  await expect(chat.autosave).toBeFocused();

  await chat.send('택시 12,300원');
  const card = chat.actionCard(/택시/);
  await expect(card).toContainText('가계부에 적었어');
  await card.getByRole('button', { name: '되돌리기' }).click();
  await expect(card).toContainText('되돌렸어');
  await expect(card.getByRole('button')).toHaveCount(0);

  // What the screen shows is what the service stored.
  await page.reload();
  const again = await openAssistant(page);
  await expect(again.actionCard(/택시/)).toContainText('되돌렸어');
  await expect(again.autosave).toBeChecked();
});

chatTest('a memory is forgotten from its note and from the dialog', async ({ page, chat }) => {
  await chat.send('나 오이 싫어하는 거 기억해줘');
  const note = chat.memoryNote('오이');
  await expect(note).toContainText('기억했어 · ');
  await note.getByRole('button', { name: '지우기' }).click();
  await expect(note).toContainText('지웠어 · ');
  await expect(note.locator('s')).toContainText('오이');
  await expect(note.getByRole('button')).toHaveCount(0);

  await chat.send('내 생일은 3월 5일이야 기억해줘');
  await expect(chat.memoryNote('생일')).toContainText('기억했어 · ');
  await chat.memoriesButton.click();
  const dialog = new MemoriesDialog(page);
  await expect(dialog.item('생일')).toContainText('채팅');
  await expect(dialog.item('오이')).toHaveCount(0);
  await dialog.item('생일').getByRole('button', { name: '지우기' }).click();
  await expect(dialog.item('생일')).toHaveCount(0);
  await expect(dialog.root).toContainText('아직 기억하는 게 없어요');
  // The deleted row took the focus with it; the dialog keeps it and still closes with Escape.
  await expect(dialog.root).toBeFocused();
  await page.keyboard.press('Escape');
  await expect(dialog.root).toHaveCount(0);
  await expect(chat.memoriesButton).toBeFocused();
  // The note under the reply changes only when the conversation is read again.
  await expect(chat.memoryNote('생일')).toContainText('기억했어 · ');
});

chatTest('a refused stream shows the standard failure line', async ({ page, chat }) => {
  // The real service refuses a request whose token it cannot verify.
  await page.route(`**${CHAT_PATH}`, (route) =>
    route.continue({ headers: { ...route.request().headers(), authorization: 'Bearer not-a-token' } }),
  );
  await chat.sendAndWait('안녕');
  await expect(chat.lastReplyText()).toHaveText(FAILURE_LINE);
  await expect(chat.lastReply().locator('img')).toHaveAttribute('src', /casual_doomed/);
});

chatTest('a send without a session says so in the reply', async ({ page, chat }) => {
  await page.evaluate(() => {
    for (const key of Object.keys(localStorage)) if (key.endsWith('-auth-token')) localStorage.removeItem(key);
  });
  await chat.sendAndWait('안녕');
  await expect(chat.lastReplyText()).toHaveText('로그인이 풀렸어요. 다시 로그인해 주세요');
  await expect(chat.lastReply().locator('img')).toHaveAttribute('src', /casual_doomed/);
});

chatTest('leaving the page mid-reply stops it, and coming back shows what the service stored', async ({ page, chat }) => {
  // The page is left from inside, on the first piece of the reply, so the stream is surely mid-way.
  await page.evaluate(() => {
    const observer = new MutationObserver(() => {
      const replies = document.querySelectorAll('.chat__turn .bubble--bot');
      if (!replies[replies.length - 1]?.textContent) return;
      observer.disconnect();
      const pages = [...document.querySelectorAll<HTMLButtonElement>('aside.sidebar nav button')];
      pages.find((button) => button.textContent?.trim() === '대시보드')?.click();
    });
    observer.observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  const aborted = page.waitForEvent('requestfailed', (r) => r.url().endsWith(CHAT_PATH));
  await chat.input.fill('요즘 너무 피곤해');
  await expect(chat.sendButton).toBeEnabled();
  await chat.input.press('Enter');
  expect((await aborted).failure()?.errorText).toMatch(/ABORTED/);
  await expect(chat.root).toHaveCount(0);

  const back = await openAssistant(page);
  await expect(back.userBubbles()).toHaveText(['요즘 너무 피곤해']);
  await expect(back.lastReplyText()).not.toHaveText('');
});

chatTest('an older conversation that loads late never replaces the one opened after it', async ({ page, chat }) => {
  await chat.sendAndWait('점심 김밥 9000원');
  await expect(chat.actionCard(/김밥/)).toBeVisible();
  await chat.newConversationButton.click();
  await chat.sendAndWait('뭐해');
  await expect(chat.conversations).toHaveCount(2);

  // The first conversation's messages are held back until the second one has been opened and drawn.
  let release: () => void = () => {};
  const held = new Promise<void>((resolve) => (release = resolve));
  let heldUrl = '';
  await page.route('**/rest/v1/messages?**', async (route: Route) => {
    if (heldUrl === '') {
      heldUrl = route.request().url();
      await held;
    }
    await route.continue();
  });
  await chat.conversations.nth(1).click();
  await chat.conversations.first().click();
  await expect(chat.userBubbles()).toHaveText(['뭐해']);

  const olderRecords = page.waitForResponse((r) => r.url().includes('/rest/v1/pending_actions'));
  release();
  await olderRecords;
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(done)));
  await expect(chat.userBubbles()).toHaveText(['뭐해']);
  await expect(chat.actionCard(/김밥/)).toHaveCount(0);
});

test('the mini window remembers its tab and has its own compact chat', async ({ page, onboardedAccount, signIn }, testInfo) => {
  await page.setViewportSize({ width: 420, height: 640 });
  await signIn(page, onboardedAccount, '/?mini=1');
  const mini = new MiniWindow(page);
  await expect(mini.tab('채팅')).toHaveAttribute('aria-selected', 'true');
  await expect(mini.chat.header).toContainText('느긋이');
  await expect(mini.chat.header.getByRole('button', { name: '새 대화' })).toBeVisible();
  await expect(mini.chat.memoriesButton).toHaveCount(0);
  await mini.chat.sendAndWait('뭐해');
  await expect(mini.chat.lastReplyText()).not.toHaveText('');
  await page.screenshot({ path: testInfo.outputPath('chat-compact.png') });

  await mini.tab('게임').click();
  await expect(mini.chat.root).toHaveCount(0);
  await page.reload();
  await expect(new MiniWindow(page).tab('게임')).toHaveAttribute('aria-selected', 'true');
  expect(await page.evaluate(() => localStorage.getItem('neugeut.mini'))).toBe('game');
});

test('the end of the conversation stays in view while the text box grows', async ({ page, onboardedAccount, signIn }) => {
  await page.setViewportSize({ width: 420, height: 640 });
  await signIn(page, onboardedAccount, '/?mini=1');
  const chat = new MiniWindow(page).chat;
  for (const text of ['뭐해', '요즘 너무 피곤해', '야식 먹어도 돼?']) await chat.sendAndWait(text);
  await expect(chat.lastReplyText()).toBeInViewport({ ratio: 1 });

  for (const line of ['첫 줄', '둘째 줄', '셋째 줄']) {
    await chat.input.press('Shift+Enter');
    await chat.input.pressSequentially(line);
  }
  await expect(chat.input).toHaveValue('\n첫 줄\n둘째 줄\n셋째 줄');
  await expect(chat.lastReplyText()).toBeInViewport({ ratio: 1 });
});

chatTest('screenshot: the full chat with a card and a memory note', async ({ page, chat }, testInfo) => {
  await page.setViewportSize({ width: 1280, height: 820 });
  await chat.send('점심 김밥 9000원');
  await expect(chat.actionCard(/김밥/)).toBeVisible();
  await chat.sendAndWait('나 오이 싫어하는 거 기억해줘');
  await expect(chat.memoryNote('오이')).toBeVisible();
  await page.screenshot({ path: testInfo.outputPath('chat-full.png') });
});
