import { execFile } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { join } from 'node:path';
import { promisify } from 'node:util';
import type { Page } from '@playwright/test';
import { CostPage, DashboardPage } from './models/daily';
import { clientAs, type Account, type App } from './support/app';
import { expect, test } from './support/fixtures';

// The demo account's data is written for the day the service starts, so this file's worker starts
// its own service with it.
test.use({ seedDemo: true });

const run = promisify(execFile);

/**
 * Writes rows that only the service's own writers make (the morning report, the model-call log): the
 * screens and the REST interface may only read them. Values are the test's own, quoted here.
 */
async function writeServiceRows(app: App, account: Account, table: string, rows: Record<string, unknown>[]) {
  const literal = (value: unknown): string => {
    if (value === null || value === undefined) return 'NULL';
    if (typeof value === 'number') return String(value);
    const text = typeof value === 'string' ? value : JSON.stringify(value);
    return `'${text.replaceAll("'", "''")}'`;
  };
  const statements = rows.map((row) => {
    const columns = ['user_id', ...Object.keys(row)];
    const values = [account.userId, ...Object.values(row)].map(literal);
    return `INSERT INTO ${table} (${columns.join(', ')}) VALUES (${values.join(', ')});`;
  });
  await run('sqlite3', [join(app.service.dataDir, 'neugeut.db'), statements.join('\n')]);
}

async function setInterests(app: App, account: Account, interests: string[]) {
  const { client } = await clientAs(app, account);
  const { error } = await client.from('profiles').update({ interests }).eq('id', account.userId);
  if (error) throw new Error(`setting interests failed: ${error.message}`);
}

/**
 * The day the demo data was written for (its newest daily report is dated that day, Seoul). The
 * page's clock is held on that day, so a run that crosses midnight still sees "today's" report.
 */
async function holdClockOnDemoDay(page: Page, app: App, account: Account): Promise<string> {
  const { client } = await clientAs(app, account);
  const { data } = await client.from('briefings').select('date').eq('kind', 'daily').order('date', { ascending: false }).limit(1);
  const day = (data?.[0] as { date: string } | undefined)?.date;
  if (!day) throw new Error('the demo account has no daily report');
  const lastMinute = Date.parse(`${day}T23:59:00+09:00`);
  await page.clock.setFixedTime(new Date(Math.min(Date.now(), lastMinute)));
  return day;
}

test('greets 민수 with today\'s report and a card for every area, then the month\'s spending', async ({
  page,
  app,
  demoAccount,
  signIn,
}, testInfo) => {
  const day = await holdClockOnDemoDay(page, app, demoAccount);
  await signIn(page, demoAccount);
  const dashboard = new DashboardPage(page);
  await expect(dashboard.title).toHaveText('민수야 왔어?');
  await expect(dashboard.reportLabel).toHaveText('오늘의 느긋 리포트');
  await expect(dashboard.reportLead).toHaveText('형, 오늘은 좀 쌀쌀하대. 겉옷 챙겨서 나가자');
  // The report tells what the demo's rows say: yesterday's meals as the diet card sums them, the three
  // workouts of the week, the coin's move as the holdings show it, and the webtoons of the day (전지적
  // 독자 시점 comes out every day).
  await expect(dashboard.reportItems).toHaveText([
    '어제는 1,710kcal 먹었어. 목표 안쪽이라 잘했어',
    '지난 7일 동안 운동 3번 했어. 오늘은 상체 어때?',
    /^(비트코인이 어제보다 \d+\.\d\d% (올랐어|내렸어)|비트코인은 어제랑 거의 그대로야)$/,
    /^오늘 올라오는 웹툰: (.+, )?전지적 독자 시점(, .+)?$/,
  ]);
  await expect(dashboard.reportNotice).toHaveCount(0);
  await expect(dashboard.report).not.toHaveClass(/is-serious/);
  await expect(dashboard.mascot).toHaveAttribute('src', /casual_default/);

  // Diet, workouts, holdings and the two announced areas, in the profile's order, then spending.
  await expect(dashboard.cardTitles).toHaveText([
    '식단 7일',
    '운동 7일',
    // The local service makes its prices up, and says so.
    '보유 종목 샘플 데이터',
    '증바람 최근 전적 Phase 5',
    '찜한 상품 가격 Phase 6',
    '이번 달 지출',
  ]);
  const diet = dashboard.card('식단 7일');
  // One day of the week has no meals; the target line sits at 2,200 kcal.
  await expect(diet.locator('.interest__meta')).toHaveText('기록 6일');
  await expect(diet.locator('.bars__col')).toHaveCount(7);
  await expect(diet.locator('.bars__bar')).toHaveCount(6);
  await expect(diet.locator('.bars__col').last()).toHaveAttribute('title', new RegExp(`^${day} [\\d,]+kcal · 단백질 \\d+g$`));
  await expect(diet.locator('.bars__line')).toHaveAttribute('title', '목표 2,200');
  await expect(diet.locator('.interest__sum')).toHaveText(/^평균 [\d,]+kcal \(목표 2,200\) · 단백질 \d+g$/);

  // Three finished sessions (warm-ups left out); the one still running counts nowhere.
  const workout = dashboard.card('운동 7일');
  await expect(workout.locator('.interest__meta')).toHaveText('3번');
  await expect(workout.locator('.bars__bar')).toHaveCount(3);
  await expect(workout.locator('.interest__sum')).toHaveText('총 볼륨 11,346kg (무게 × 반복)');

  // Six holdings in the journal; the four largest show today's move.
  const holdings = dashboard.card(/^보유 종목/);
  await expect(holdings.locator('.interest__meta')).toHaveText(/^[+-]?\d+\.\d{2}%$/);
  await expect(holdings.locator('.dash-holdings > li')).toHaveCount(4);
  await expect(holdings.locator('.dash-holdings > li').first()).toHaveText(/^\S.*(오늘 [+-]?\d+\.\d{2}%|—)$/);
  await expect(holdings.locator('.interest__sum')).toHaveText(/^평가금액 [\d,]+원( \(가격 아는 종목만\))?$/);

  await expect(dashboard.card(/^증바람 최근 전적/).locator('.tag')).toHaveText('Phase 5');
  await expect(dashboard.card(/^찜한 상품 가격/).locator('.interest__empty')).toHaveText('찜한 상품이 싸지면 여기서 알려줘요');

  const spending = dashboard.card('이번 달 지출');
  await expect(spending.locator('.interest__meta')).toHaveText(/^예산 \d+%$/);
  await expect(spending.locator('.dash-spending__amount')).toHaveText(/^[\d,]+원$/);
  await expect(spending.getByRole('meter', { name: '이번 달 예산' })).toBeVisible();
  await expect(spending.locator('.interest__sum')).toHaveText(/^(\S+ [\d,]+원)( · \S+ [\d,]+원){0,2}$|^아직 이번 달 지출 기록이 없어$/);

  // The page scrolls inside the layout's column: a window tall enough shows all of it.
  await page.setViewportSize({ width: 1280, height: 1000 });
  await page.screenshot({ path: testInfo.outputPath('dashboard.png') });
});

test('a profile with no interests shows the hint card and the waiting report', async ({ page, onboardedAccount, signIn }) => {
  await signIn(page, onboardedAccount);
  const dashboard = new DashboardPage(page);
  await expect(dashboard.title).toHaveText('왔어?');
  await expect(dashboard.reportLabel).toHaveText('오늘의 느긋 리포트');
  await expect(dashboard.reportLead).toHaveText('아직 오늘 리포트 전이야. 매일 아침 7시에 카톡이랑 여기 채워줄게');
  await expect(dashboard.mascot).toHaveAttribute('src', /casual_sleeping/);
  await expect(dashboard.root.locator('.dashboard__loading')).toHaveCount(0);
  await expect(dashboard.grid.locator('section')).toHaveText([
    '폰 앱 더보기에서 맡길 것(식단·운동·투자…)을 고르면 여기 카드가 생겨요',
  ]);
});

test('shows yesterday\'s report over skipped and other kinds, and today\'s once the window comes back', async ({
  page,
  app,
  onboardedAccount,
  signIn,
}) => {
  await page.clock.setFixedTime(new Date('2025-03-10T12:00:00+09:00'));
  await setInterests(app, onboardedAccount, ['game', 'webtoon']);
  await writeServiceRows(app, onboardedAccount, 'briefings', [
    { id: randomUUID(), kind: 'daily', date: '2025-03-10', status: 'skipped', text: '건너뛴 리포트', facts: {} },
    { id: randomUUID(), kind: 'weekly', date: '2025-03-10', status: 'sent', text: '주간 정리', facts: {} },
    {
      id: randomUUID(),
      kind: 'daily',
      date: '2025-03-09',
      status: 'sent',
      send_result: 'broken',
      text: '- 오늘은 조심하자\n\n- 지출이 많았어',
      facts: { serious: true },
    },
    { id: randomUUID(), kind: 'daily', date: '2025-03-07', status: 'sent', text: '지난 리포트', facts: {} },
  ]);
  await signIn(page, onboardedAccount);
  const dashboard = new DashboardPage(page);
  await expect(dashboard.reportLabel).toHaveText('어제 리포트');
  // The first line is the lead as written, dash included; the rest lose their bullets.
  await expect(dashboard.reportLead).toHaveText('- 오늘은 조심하자');
  await expect(dashboard.reportItems).toHaveText(['지출이 많았어']);
  await expect(dashboard.reportNotice).toHaveText(
    '카카오 연결이 끊겨서 카톡으론 못 보냈어. 더보기 > 카카오톡 알림에서 다시 연결해줘',
  );
  await expect(dashboard.report).toHaveClass(/is-serious/);
  await expect(dashboard.mascot).toHaveAttribute('src', /serious_worried/);
  const [border, serious] = await dashboard.report.evaluate((element) => {
    const probe = document.createElement('span');
    probe.style.color = 'var(--color-serious)';
    document.body.append(probe);
    const colour = getComputedStyle(probe).color;
    probe.remove();
    return [getComputedStyle(element).borderTopColor, colour];
  });
  expect(border).toBe(serious);
  // An unknown area adds no card.
  await expect(dashboard.cardTitles).toHaveText(['증바람 최근 전적 Phase 5']);

  await writeServiceRows(app, onboardedAccount, 'briefings', [
    { id: randomUUID(), kind: 'daily', date: '2025-03-10', status: 'sent', text: '좋은 아침', facts: {} },
  ]);
  await dashboard.focusWindow();
  await expect(dashboard.reportLabel).toHaveText('오늘의 느긋 리포트');
  await expect(dashboard.reportLead).toHaveText('좋은 아침');
  await expect(dashboard.report).not.toHaveClass(/is-serious/);
});

test('the cost page shows this month\'s and the last thirty days\' AI costs of the demo account', async ({
  page,
  app,
  demoAccount,
  signIn,
}, testInfo) => {
  await holdClockOnDemoDay(page, app, demoAccount);
  await signIn(page, demoAccount);
  const cost = new CostPage(page);
  await cost.open();
  await expect(cost.statValue('이번 달 전체')).toHaveText(/^\$\d+\.\d{2,4} 약 [\d,]+원$/);
  await expect(cost.statValue('유료 Claude')).toHaveText(/^\$\d+\.\d{2,4} \d+번$/);
  await expect(cost.statValue('앱 / 개발용 평가')).toHaveText(/^\$\d+\.\d{2,4} \/ \$\d+\.\d{2,4}$/);
  await expect(cost.statValue('호출 · 실패')).toHaveText(/^\d+번 실패 \d+번 · 지난달 \$\d+\.\d{2,4}$/);
  await expect(cost.chartDays).toHaveCount(30);
  await expect(cost.axis).toHaveText(/^\d{2}-\d{2} ~ \d{2}-\d{2} · 가장 큰 날 \$\d+\.\d{2,4}$/);

  // The month's calls are those of the provider list, which names all three providers' calls.
  const calls = Number((await cost.statValue('호출 · 실패').textContent())?.match(/^(\d+)번/)?.[1]);
  const providerCalls = (await cost.listRows('회사별 (이번 달)').locator('.ledger__count').allTextContents()).map((text) =>
    Number.parseInt(text, 10),
  );
  expect(providerCalls.reduce((sum, n) => sum + n, 0)).toBe(calls);
  await expect(cost.listRows('기능별 (앱)').first()).toHaveText(/^\S.* \d+번\$\d+\.\d{2,4}$/);
  await page.setViewportSize({ width: 1280, height: 1000 });
  await page.screenshot({ path: testInfo.outputPath('cost.png') });
});

test('the cost page adds up the calls by the device\'s days', async ({ page, app, onboardedAccount, signIn }) => {
  await page.clock.setFixedTime(new Date('2025-03-10T12:00:00+09:00'));
  const call = (created_at: string, change: Record<string, unknown> = {}) => ({
    created_at,
    provider: 'gemini',
    model: 'gemini-flash',
    feature: 'chat',
    client: 'app',
    eval_name: null,
    cost_usd: 0.004,
    status: 'ok',
    ...change,
  });
  await writeServiceRows(app, onboardedAccount, 'llm_calls', [
    // 23:30 UTC on the 9th is already the 10th in Seoul, and 16:00 UTC on 28 February is 1 March.
    call('2025-03-09T23:30:00.000Z', { provider: 'claude', feature: 'briefing', cost_usd: 1.5 }),
    call('2025-03-02T01:00:00.000Z', { client: 'eval', feature: 'eval.judge', eval_name: 'tone-check', status: 'error' }),
    call('2025-03-01T02:00:00.000Z', { feature: 'diet.vision' }),
    call('2025-02-28T16:00:00.000Z', { cost_usd: 0.25 }),
    call('2025-02-10T03:00:00.000Z', { cost_usd: 2 }),
  ]);
  await signIn(page, onboardedAccount);
  const cost = new CostPage(page);
  await cost.open();
  await expect(cost.statValue('이번 달 전체')).toHaveText('$1.76 약 2,461원');
  await expect(cost.statValue('유료 Claude')).toHaveText('$1.50 1번');
  await expect(cost.statValue('앱 / 개발용 평가')).toHaveText('$1.75 / $0.0040');
  await expect(cost.statValue('호출 · 실패')).toHaveText('4번 실패 1번 · 지난달 $2.00');
  await expect(cost.chartDays.last()).toHaveAttribute('title', '2025-03-10 · 앱 $1.50 · 평가 $0.0000');
  // Last month's dearest day is still among the thirty.
  await expect(cost.axis).toHaveText('02-09 ~ 03-10 · 가장 큰 날 $2.00');
  await expect(cost.listRows('회사별 (이번 달)')).toHaveText(['Claude (유료) 1번$1.50', 'Gemini 3번$0.2580']);
  await expect(cost.listRows('기능별 (앱)')).toHaveText(['아침 리포트 1번$1.50', '채팅 1번$0.2500', '식단 사진 1번$0.0040']);
  await expect(cost.listRows('개발용 평가')).toHaveText(['tone-check 1번$0.0040']);
});
