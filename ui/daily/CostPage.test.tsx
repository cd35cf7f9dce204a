import { act, cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LlmCallRow } from './cost';
import { CostScreen } from './CostPage';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2025-03-10T12:00:00+09:00'));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function call(created_at: string, change: Partial<LlmCallRow> = {}): LlmCallRow {
  return { created_at, provider: 'gemini', model: null, feature: 'chat', client: 'app', eval_name: null, cost_usd: 0.5, status: 'ok', ...change };
}

function handLoad() {
  let settle: { resolve: (rows: LlmCallRow[]) => void; reject: (error: unknown) => void } | null = null;
  const load = vi.fn((_today: string) => new Promise<LlmCallRow[]>((resolve, reject) => (settle = { resolve, reject })));
  return {
    load,
    answer: (rows: LlmCallRow[]) => act(async () => settle!.resolve(rows)),
    fail: (error: unknown) => act(async () => settle!.reject(error)),
  };
}

const statValue = (label: string) =>
  screen.getByText(label, { selector: '.stat__label' }).parentElement!.querySelector('.stat__value')!;

describe('CostScreen', () => {
  it('shows the month, the paid share, the split, the calls, the chart and the ranked lists', async () => {
    const hand = handLoad();
    render(<CostScreen loadCalls={hand.load} />);
    expect(screen.getByRole('status').textContent).toBe('불러오는 중…');
    expect(hand.load).toHaveBeenCalledWith('2025-03-10');

    const features = ['chat', 'chat.tools', 'diet.vision', 'diet.text', 'diet.match', 'briefing', 'embed.query', 'embed.memories', 'workout.ask', 'invest.news', 'onboarding.parse'];
    await hand.answer([
      call('2025-03-10T01:00:00Z', { provider: 'claude', cost_usd: 1.25 }),
      call('2025-03-09T01:00:00Z', { client: 'eval', eval_name: 'tone-check', feature: 'eval.judge', cost_usd: '0.25', status: 'error' }),
      ...features.map((feature, index) => call(`2025-03-0${1 + (index % 8)}T05:00:00Z`, { feature, cost_usd: 0.001 * (index + 1) })),
      call('2025-02-05T01:00:00Z', { cost_usd: 3 }),
    ]);
    expect(statValue('이번 달 전체').textContent).toBe('$1.57 약 2,192원');
    const paid = statValue('유료 Claude · 크레딧이 줄어드는 곳');
    expect(paid.textContent).toBe('$1.25 1번');
    expect(within(paid as HTMLElement).getByText('$1.25').className).toBe('is-up');
    expect(statValue('앱 / 개발용 평가').textContent).toBe('$1.32 / $0.2500');
    expect(statValue('호출 · 실패').textContent).toBe('13번 실패 1번 · 지난달 $3.00');

    // A screen reader hears the figures the bars show.
    const chart = screen.getByRole('img', { name: /^최근 30일 날짜별 비용 막대: / });
    expect(chart.getAttribute('aria-label')).toMatch(/가장 많이 든 날 2025-03-10 \$1\.25$/);
    const days = chart.querySelectorAll('.cost__day');
    expect(days).toHaveLength(30);
    expect(days[29]?.getAttribute('title')).toBe('2025-03-10 · 앱 $1.25 · 평가 $0.0000');
    // The dearest day fills the chart; evaluations stack on the application's bar.
    expect((days[29]?.querySelector('.cost__bar') as HTMLElement).style.height).toBe('100%');
    expect((days[28]?.querySelector('.cost__bar--eval') as HTMLElement).style.height).toBe('20%');
    expect(screen.getByText(/^02-09 ~ 03-10/).textContent).toBe('02-09 ~ 03-10 · 가장 큰 날 $1.25');

    const list = (title: string) => screen.getByRole('heading', { name: title }).closest('section')!;
    expect(within(list('회사별 (이번 달)')).getAllByRole('listitem').map((row) => row.textContent)).toEqual([
      'Claude (유료) 1번$1.25',
      'Gemini 12번$0.3160',
    ]);
    const featureRows = within(list('기능별 (앱)')).getAllByRole('listitem');
    expect(featureRows).toHaveLength(10);
    expect(featureRows[0]?.textContent).toBe('채팅 2번$1.25');
    expect(featureRows[1]?.textContent).toBe('온보딩 1번$0.0110');
    expect(within(list('개발용 평가')).getByRole('listitem').textContent).toBe('tone-check 1번$0.2500');
  });

  it('shows the empty texts when there were no calls', async () => {
    const hand = handLoad();
    render(<CostScreen loadCalls={hand.load} />);
    await hand.answer([]);
    expect(statValue('이번 달 전체').textContent).toBe('$0.0000 약 0원');
    expect(within(statValue('유료 Claude · 크레딧이 줄어드는 곳') as HTMLElement).getByText('$0.0000').className).toBe('');
    expect(screen.getAllByText('아직 호출이 없어요')).toHaveLength(2);
    expect(screen.getByText('이번 달 기록된 평가가 없어요 (11-05부터 기록)')).toBeTruthy();
    expect(screen.getByText(/가장 큰 날/).textContent).toBe('02-09 ~ 03-10 · 가장 큰 날 $0.0001');
  });

  it.each([
    ['with the service message', new Error('JWT expired'), 'JWT expired'],
    ['without a message', new Error(''), '불러오지 못했어요'],
    ['rejected with something else', '끊김', '불러오지 못했어요'],
  ])('a failed read %s shows %s and nothing else', async (_, error, text) => {
    const hand = handLoad();
    render(<CostScreen loadCalls={hand.load} />);
    await hand.fail(error);
    expect(screen.getByRole('alert').textContent).toBe(text);
    expect(screen.queryByRole('status')).toBeNull();
    expect(document.querySelector('.stat, .cost__chart')).toBeNull();
  });
});
