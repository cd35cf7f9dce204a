import { describe, expect, it } from 'vitest';
import { deviceZone } from '../foundation/days';
import { costOf, costReadStart, summarizeCosts, type LlmCallRow } from './cost';
import { axisText, chartScale, dayTooltip, dollarText, featureLabel, providerLabel, wonEstimate } from './costTexts';
import { toLlmCallRow } from './dailyData';

const SEOUL = 'Asia/Seoul';

function call(created_at: string, change: Partial<LlmCallRow> = {}): LlmCallRow {
  return {
    created_at,
    provider: 'gemini',
    model: 'gemini-flash',
    feature: 'chat',
    client: 'app',
    eval_name: null,
    cost_usd: 0.01,
    status: 'ok',
    ...change,
  };
}

describe('the cost of a row', () => {
  it.each([
    [0.25, 0.25],
    ['0.5', 0.5],
    [undefined, 0],
    [null, 0],
    ['', 0],
    ['비쌈', 0],
    ['Infinity', 0],
    [true, 0],
  ])('cost_usd %j counts %f dollars', (cost_usd, dollars) => {
    expect(costOf({ cost_usd })).toBe(dollars);
  });

  it('still counts a call whose cost is unreadable', () => {
    const summary = summarizeCosts([call('2025-03-10T01:00:00Z', { cost_usd: undefined }), call('2025-03-10T02:00:00Z', { cost_usd: '0.5' })], '2025-03-10', SEOUL);
    expect(summary.month).toMatchObject({ calls: 2, cost: 0.5 });
  });
});

describe('the read window', () => {
  it.each([
    ['2025-11-20', '2025-09-30T00:00:00.000Z'],
    // 1 March: the previous month is February, so the read starts on 31 January, the chart's first day.
    ['2025-03-01', '2025-01-31T00:00:00.000Z'],
    ['2025-01-15', '2024-11-30T00:00:00.000Z'],
  ])('for %s starts at %s', (today, start) => {
    expect(costReadStart(today)).toBe(start);
  });
});

describe('the cost summary', () => {
  it('with no rows reads zero everywhere, over thirty empty days', () => {
    const summary = summarizeCosts([], '2025-03-10', SEOUL);
    expect(summary.month).toEqual({ cost: 0, calls: 0, errors: 0, appCost: 0, evalCost: 0 });
    expect([summary.previousMonthCost, summary.paid.cost, summary.paid.calls]).toEqual([0, 0, 0]);
    expect([summary.byProvider, summary.byFeature, summary.byEval]).toEqual([[], [], []]);
    expect(summary.days).toHaveLength(30);
    expect(summary.days.every((day) => day.app === 0 && day.eval === 0)).toBe(true);
    expect(dollarText(summary.month.cost)).toBe('$0.0000');
    expect(wonEstimate(summary.month.cost)).toBe('약 0원');
    expect(chartScale(summary.days)).toBe(0.0001);
    expect(axisText(summary.days, chartScale(summary.days))).toBe('02-09 ~ 03-10 · 가장 큰 날 $0.0001');
  });

  it('on the first day of a month holds only today, the whole of last month, and 30 days back', () => {
    const rows = [
      call('2025-04-01T03:00:00Z', { cost_usd: 1 }),
      call('2025-03-31T12:00:00Z', { cost_usd: 2 }),
      call('2025-03-01T00:00:00Z', { cost_usd: 4 }),
      // 28 February 23:00 UTC is already 1 March in Seoul.
      call('2025-02-28T23:00:00Z', { cost_usd: 8 }),
      call('2025-02-28T01:00:00Z', { cost_usd: 16 }),
    ];
    const summary = summarizeCosts(rows, '2025-04-01', SEOUL);
    expect(summary.monthStart).toBe('2025-04-01');
    expect(summary.month.cost).toBe(1);
    expect(summary.previousMonthCost).toBe(14);
    expect(summary.days[0]?.date).toBe('2025-03-03');
    expect(summary.days.at(-1)).toEqual({ date: '2025-04-01', app: 1, eval: 0 });
    expect(summary.days.reduce((sum, day) => sum + day.app, 0)).toBe(3);
  });

  it('takes the day of each call in the device zone: 23:30 UTC is the next day in Seoul', () => {
    const rows = [call('2025-03-09T23:30:00Z', { cost_usd: 1 }), call('2025-03-31T23:30:00Z', { cost_usd: 2 })];
    const seoul = summarizeCosts(rows, '2025-03-10', SEOUL);
    expect(seoul.days.at(-1)).toEqual({ date: '2025-03-10', app: 1, eval: 0 });
    const bogota = summarizeCosts(rows, '2025-03-10', 'America/Bogota');
    expect(bogota.days.at(-2)).toEqual({ date: '2025-03-09', app: 1, eval: 0 });
    // A call dated after today (a device clock behind the service's) counts nowhere.
    expect(seoul.month.calls).toBe(1);
  });

  it('agrees with the device zone when the time of day crosses midnight in some zones only', () => {
    // Every hour of a day and a half, so each zone meets its own midnight inside the rows.
    const rows = Array.from({ length: 36 }, (_, hour) =>
      call(new Date(Date.UTC(2025, 2, 9, hour, 30)).toISOString(), { cost_usd: hour + 1 }),
    );
    for (const zone of [SEOUL, 'America/Bogota', 'Asia/Kolkata', 'Asia/Kathmandu', deviceZone()]) {
      const summary = summarizeCosts(rows, '2025-03-12', zone);
      const byDay = new Map<string, number>();
      for (const row of rows) {
        const day = new Intl.DateTimeFormat('en-CA', { timeZone: zone }).format(new Date(row.created_at));
        byDay.set(day, (byDay.get(day) ?? 0) + costOf(row));
      }
      const drawn = summary.days.filter((day) => day.app > 0).map((day) => [day.date, day.app]);
      expect(drawn, zone).toEqual([...byDay.entries()]);
    }
  });

  it('counts evaluations apart from the application, and providers over both', () => {
    const rows = [
      call('2025-03-10T01:00:00Z', { client: 'eval', feature: 'eval.judge', eval_name: 'tone-check', provider: 'claude', cost_usd: 0.02 }),
      call('2025-03-10T02:00:00Z', { client: 'eval', feature: 'eval.judge', eval_name: null, provider: 'claude', cost_usd: 0.03 }),
      call('2025-03-10T03:00:00Z', { feature: 'briefing', provider: 'solar', cost_usd: 0.005, status: 'error' }),
      call('2025-03-10T04:00:00Z', { feature: null, provider: null, cost_usd: 0.001 }),
    ];
    const summary = summarizeCosts(rows, '2025-03-10', SEOUL);
    expect(summary.month).toEqual({ cost: 0.056, calls: 4, errors: 1, appCost: 0.006, evalCost: 0.05 });
    expect(summary.paid).toEqual({ cost: 0.05, calls: 2 });
    expect(summary.byProvider).toEqual([
      { key: 'claude', cost: 0.05, calls: 2 },
      { key: 'solar', cost: 0.005, calls: 1 },
    ]);
    expect(summary.byFeature).toEqual([{ key: 'briefing', cost: 0.005, calls: 1 }]);
    expect(summary.byEval).toEqual([
      { key: '(이름 없음)', cost: 0.03, calls: 1 },
      { key: 'tone-check', cost: 0.02, calls: 1 },
    ]);
    expect(summary.days.at(-1)).toEqual({ date: '2025-03-10', app: 0.006, eval: 0.05 });
  });

  it('ranks groups by cost, then by calls, then in the order first met (newest rows first)', () => {
    const rows = [
      call('2025-03-10T05:00:00Z', { feature: 'chat', cost_usd: 0.01 }),
      call('2025-03-10T04:00:00Z', { feature: 'diet.text', cost_usd: 0.005 }),
      call('2025-03-10T03:00:00Z', { feature: 'diet.text', cost_usd: 0.005 }),
      call('2025-03-10T02:00:00Z', { feature: 'invest.news', cost_usd: 0.02 }),
      call('2025-03-10T01:00:00Z', { feature: 'embed.query', cost_usd: 0.01 }),
    ];
    const summary = summarizeCosts(rows, '2025-03-10', SEOUL);
    expect(summary.byFeature.map((group) => group.key)).toEqual(['invest.news', 'diet.text', 'chat', 'embed.query']);
  });
});

describe('the page texts', () => {
  it.each([
    [12.34, '$12.34'],
    [1, '$1.00'],
    [0.0123, '$0.0123'],
    [0, '$0.0000'],
  ])('%f dollars read %s', (amount, text) => {
    expect(dollarText(amount)).toBe(text);
  });

  it('estimates won at 1,400 a dollar', () => {
    expect(wonEstimate(12.34)).toBe('약 17,276원');
    expect(wonEstimate(0.0123)).toBe('약 17원');
  });

  it('labels known providers and features and shows others as they are', () => {
    expect([providerLabel('claude'), providerLabel('openai')]).toEqual(['Claude (유료)', 'openai']);
    expect([featureLabel('embed.memories'), featureLabel('chat.voice')]).toEqual(['기억 임베딩', 'chat.voice']);
  });

  it('names each day of the chart with its two costs', () => {
    expect(dayTooltip({ date: '2025-03-10', app: 1.5, eval: 0.002 })).toBe('2025-03-10 · 앱 $1.50 · 평가 $0.0020');
  });

  it('keeps rows with a time and drops the others', () => {
    expect(toLlmCallRow({ created_at: '2025-03-10T01:00:00Z', cost_usd: '0.5' })).toMatchObject({ cost_usd: '0.5', provider: null });
    expect(toLlmCallRow({ cost_usd: 1 })).toBeNull();
  });
});
