import { act, cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { summarizeLedger, type LedgerMonth } from '../money/ledger';
import { DashboardScreen, type DashboardCalls, type DashboardProfile } from './DashboardPage';
import { windowDays, type DietDay } from './diet';
import type { BriefingRow } from './report';
import type { WorkoutWeek } from './workout';

// The screens' clock stands still at noon on Monday 10 March 2025 (Seoul), 03:00 UTC: the same date in
// the zone the tests run in.
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2025-03-10T12:00:00+09:00'));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const TODAY = '2025-03-10';
const REPORT: BriefingRow = {
  id: 'b1',
  date: TODAY,
  text: '형, 오늘은 좀 쌀쌀하대\n- 어제는 1,980kcal 먹었어\n- 운동 3번째 날',
  status: 'sent',
  send_result: 'no_consent',
  facts: {},
  created_at: null,
};
const DIET: DietDay[] = windowDays(TODAY).map((date, index) =>
  index % 2 === 0 ? { date, logged: true, kcal: 2000 + index, protein_g: 90 } : { date, logged: false, kcal: 0, protein_g: 0 },
);
const WEEK: WorkoutWeek = {
  days: windowDays(TODAY).map((date, index) => ({ date, volumeKg: index === 6 ? 3150 : 0, sessions: index === 6 ? 1 : 0 })),
  sessions: 1,
  volumeKg: 3150,
};
const MONTH: LedgerMonth = {
  summary: summarizeLedger(
    [{ id: 'e1', kind: 'expense', amount_krw: 9_000, category: '식비', memo: null, occurred_on: '2025-03-05', source: 'chat' }],
    [{ category: null, monthly_krw: 1_000_000 }],
    { from: '2025-03-01', to: '2025-03-31' },
  ),
  entries: [],
};

type Name = 'report' | 'diet' | 'dietProfile' | 'workout' | 'trades' | 'quotes' | 'ledger';

/** Service calls the test answers by hand, in any order. */
function handCalls() {
  type Pending = { args: unknown[]; resolve: (value: unknown) => void; reject: (error: unknown) => void };
  const pending: Record<Name, Pending[]> = { report: [], diet: [], dietProfile: [], workout: [], trades: [], quotes: [], ledger: [] };
  const wait =
    <T,>(name: Name) =>
    (...args: unknown[]) =>
      new Promise<T>((resolve, reject) => pending[name].push({ args, resolve: resolve as (value: unknown) => void, reject }));
  const calls: DashboardCalls = {
    loadDailyReport: wait('report'),
    loadDietWeek: wait('diet'),
    loadDietProfile: wait('dietProfile'),
    loadWorkoutWeek: wait('workout'),
    loadTrades: wait('trades'),
    fetchQuotes: wait('quotes'),
    loadLedgerMonth: wait('ledger'),
  };
  const take = (name: Name, index: number) => {
    const call = pending[name][index];
    if (!call) throw new Error(`no ${name} call waiting`);
    return call;
  };
  return {
    calls,
    pending,
    answer: (name: Name, value: unknown, index = 0) => act(async () => take(name, index).resolve(value)),
    fail: (name: Name, index = 0) => act(async () => take(name, index).reject(new Error('리포트를 불러오지 못했어요: 끊김'))),
  };
}

const PROFILE: DashboardProfile = {
  nickname: '민수',
  interests: ['diet', 'workout', 'invest', 'game', 'fashion'],
  briefing_time: '08:10',
};

const cardTitles = () =>
  screen
    .queryAllByRole('heading', { level: 2 })
    .map((heading) => heading.textContent);

describe('DashboardScreen', () => {
  it('greets by nickname and shows the report, its list without bullets and its notice', async () => {
    const service = handCalls();
    render(<DashboardScreen profile={PROFILE} calls={service.calls} />);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('민수야 왔어?');
    expect(screen.getByText('오늘도 느긋하게 살아보자')).toBeTruthy();
    expect(service.pending.report[0]?.args).toEqual([TODAY]);

    await service.answer('report', REPORT);
    const card = screen.getByRole('region', { name: '오늘의 느긋 리포트' });
    expect(card.className).toBe('card report');
    expect(within(card).getByText('형, 오늘은 좀 쌀쌀하대').className).toContain('report__lead');
    expect(within(card).getAllByRole('listitem').map((item) => item.textContent)).toEqual(['어제는 1,980kcal 먹었어', '운동 3번째 날']);
    expect(within(card).getByText(/^카톡 메시지 동의가 없어서/).className).toBe('report__notice');
    expect(within(card).getByRole('img', { name: '느긋이' }).getAttribute('src')).toContain('casual_default');
  });

  it('reads the report again on every focus of the window, keeping only the newest answer', async () => {
    const service = handCalls();
    render(<DashboardScreen profile={PROFILE} calls={service.calls} />);
    // Before the first answer the card says it is loading, not that there is nothing yet.
    expect(within(screen.getByRole('region', { name: '오늘의 느긋 리포트' })).getByRole('status').textContent).toBe('불러오는 중…');
    await service.answer('report', { ...REPORT, date: '2025-03-09', facts: { serious: true } });
    const card = () => screen.getByRole('region', { name: /리포트/ });
    expect(card().getAttribute('aria-label')).toBe('어제 리포트');
    expect(card().className).toBe('card report is-serious');
    expect(within(card()).getByRole('img').getAttribute('src')).toContain('serious_worried');

    act(() => void window.dispatchEvent(new Event('focus')));
    act(() => void window.dispatchEvent(new Event('focus')));
    expect(service.pending.report).toHaveLength(3);
    // The second read answers last but is older than the third: it is dropped.
    await service.answer('report', REPORT, 2);
    await service.answer('report', null, 1);
    expect(card().getAttribute('aria-label')).toBe('오늘의 느긋 리포트');
    expect(within(card()).getByText('형, 오늘은 좀 쌀쌀하대')).toBeTruthy();

    // A failed read hides the report shown before; the briefing hour comes from the profile.
    act(() => void window.dispatchEvent(new Event('focus')));
    await service.fail('report', 3);
    expect(within(card()).getByText('아직 오늘 리포트 전이야. 매일 아침 8시에 카톡이랑 여기 채워줄게')).toBeTruthy();
    expect(within(card()).getByRole('img').getAttribute('src')).toContain('casual_sleeping');
  });

  it('stores the cards together once every load has settled, in the order of the interests', async () => {
    const service = handCalls();
    render(<DashboardScreen profile={PROFILE} calls={service.calls} />);
    expect(cardTitles()).toEqual(['증바람 최근 전적 Phase 5', '찜한 상품 가격 Phase 6']);
    const gridLoading = () => document.querySelector('.dashboard__loading');
    expect(gridLoading()?.textContent).toBe('불러오는 중…');

    await service.answer('diet', DIET);
    await service.answer('dietProfile', { target_kcal: 2200 });
    await service.answer('workout', WEEK);
    await service.answer('trades', { trades: [], instruments: new Map() });
    expect(cardTitles()).toEqual(['증바람 최근 전적 Phase 5', '찜한 상품 가격 Phase 6']);
    await service.fail('ledger');
    expect(cardTitles()).toEqual(['식단 7일', '운동 7일', '보유 종목', '증바람 최근 전적 Phase 5', '찜한 상품 가격 Phase 6']);
    // No trades: no quotes asked for, and the holdings card says how to begin.
    expect(service.pending.quotes).toHaveLength(0);
    expect(screen.getByText('종목을 등록하면 오늘 움직임을 정리해줘요')).toBeTruthy();
    expect(screen.getByText('기록 4일')).toBeTruthy();
    expect(screen.getByText('평균 2,003kcal (목표 2,200) · 단백질 90g')).toBeTruthy();
    expect(screen.getByText('총 볼륨 3,150kg (무게 × 반복)')).toBeTruthy();
    expect(screen.getByTitle('목표 2,200')).toBeTruthy();
    expect(gridLoading()).toBeNull();
  });

  it('loads again when the interests change, and only the newest load reaches the grid', async () => {
    const service = handCalls();
    const { rerender } = render(<DashboardScreen profile={{ ...PROFILE, interests: ['diet'] }} calls={service.calls} />);
    // The same interests read again start nothing new.
    rerender(<DashboardScreen profile={{ ...PROFILE, interests: ['diet'] }} calls={service.calls} />);
    expect(service.pending.ledger).toHaveLength(1);
    rerender(<DashboardScreen profile={{ ...PROFILE, interests: [] }} calls={service.calls} />);
    expect(service.pending.ledger).toHaveLength(2);
    expect(service.pending.diet).toHaveLength(1);

    await service.answer('ledger', MONTH, 1);
    expect(cardTitles()).toEqual(['이번 달 지출']);
    expect(screen.getByText('폰 앱 더보기에서 맡길 것(식단·운동·투자…)을 고르면 여기 카드가 생겨요')).toBeTruthy();
    expect(screen.getByText('예산 1%').className).toBe('interest__meta');
    expect(screen.getByText('9,000원').className).toBe('dash-spending__amount');
    expect(screen.getByText('식비 9,000원')).toBeTruthy();

    // The first load, for the old interests, ends late: it is dropped.
    await service.answer('diet', DIET);
    await service.answer('dietProfile', null);
    await service.answer('ledger', MONTH);
    expect(cardTitles()).toEqual(['이번 달 지출']);
  });
});
