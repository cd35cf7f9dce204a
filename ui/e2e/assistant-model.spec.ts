import { type FakeProvider, done, start, startFakeProvider, stop, text, toolCall, usage } from '../../service/tests/support/fake-provider';
import { ChatScreen } from './models/assistant';
import { CostPage } from './models/daily';
import { startApp } from './support/app';
import { expect, test } from './support/fixtures';

// 느긋이 on a language model, as the user meets it: the service of this file's worker talks to a fake
// chat-completions provider on a local socket instead of the local writer.
const modelTest = test.extend<object, { provider: FakeProvider }>({
  provider: [
    async ({}, use) => {
      const provider = await startFakeProvider();
      await use(provider);
      await provider.stop();
    },
    { scope: 'worker' },
  ],
  app: [
    async ({ provider }, use) => {
      const app = await startApp({
        serviceArgs: ['--llm-url', provider.url, '--llm-model', 'test-model', '--llm-price', 'test-model=2:8'],
      });
      await use(app);
      await app.stop();
    },
    { scope: 'worker', timeout: 180_000 },
  ],
});

modelTest('the model answers in its own voice, proposes a record as a card, and its call shows on the cost page', async ({
  page,
  provider,
  onboardedAccount,
  signIn,
}, testInfo) => {
  provider.answer('점심 김밥 9000원', {
    steps: [
      start,
      text('[look:casual/praise]'),
      text('김밥 9,000원이면 '),
      text('괜찮은 점심이네. 가계부에 적어 둘까?'),
      ...toolCall(0, 'call_1', 'record_money', ['{"kind":"expense",', '"amount_krw":9000,', '"memo":"김밥"}']),
      stop('tool_calls'),
      usage(1200, 60),
      done,
    ],
  });
  await signIn(page, onboardedAccount);
  const chat = new ChatScreen(page);
  await chat.open();
  await chat.sendAndWait('점심 김밥 9000원');

  await expect(chat.lastReplyText()).toHaveText('김밥 9,000원이면 괜찮은 점심이네. 가계부에 적어 둘까?');
  const card = chat.actionCard(/김밥/);
  await expect(card).toContainText('가계부 지출 9,000원 · 식비');
  await page.screenshot({ path: testInfo.outputPath('model-reply.png') });
  await card.getByRole('button', { name: '저장' }).click();
  await expect(card).toContainText('가계부에 적었어');

  const cost = new CostPage(page);
  await cost.open();
  await expect(cost.listRows('회사별 (이번 달)')).toHaveText([/^local-llm 1번\$0\.0029$/]);
  await expect(cost.listRows('기능별 (앱)')).toHaveText([/^채팅 1번\$0\.0029$/]);
  await page.screenshot({ path: testInfo.outputPath('model-cost.png') });
});
