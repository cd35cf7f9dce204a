import { describe, expect, it } from 'vitest';
import { summarizeLedger, type LedgerEntry, type LedgerMonth } from '../money/ledger';
import { EMPTY_QUOTES } from '../money/portfolio';
import { instrument, trade } from '../money/tradeFixtures';
import { cardSlots, interestsOf, loadDashboardData, type DashboardData, type DashboardLoads } from './dashboard';
import { windowDays, type DietDay } from './diet';
import { holdingsCardOf, NO_SPENDING, spendingCardOf } from './moneyCards';
import type { WorkoutWeek } from './workout';

const TODAY = '2025-03-10';
const DIET_DAYS: DietDay[] = windowDays(TODAY).map((date) => ({ date, logged: false, kcal: 0, protein_g: 0 }));
const WEEK: WorkoutWeek = { days: [], sessions: 0, volumeKg: 0 };
const LUNCH: LedgerEntry = {
  id: 'e1',
  kind: 'expense',
  amount_krw: 9_000,
  category: '식비',
  memo: '점심',
  occurred_on: '2025-03-05',
  source: 'chat',
};
const PERIOD = { from: '2025-03-01', to: '2025-03-31' };

function monthOf(entries: LedgerEntry[], budgets: { category: string | null; monthly_krw: number }[] = []): LedgerMonth {
  return { summary: summarizeLedger(entries, budgets, PERIOD), entries };
}

/** Loads that record their calls and answer when the test says so. */
function handLoads() {
  const calls: string[] = [];
  const answers = new Map<string, { resolve: (value: unknown) => void; reject: (error: unknown) => void }>();
  const wait = <T,>(name: string, ...args: unknown[]) => {
    calls.push([name, ...args].join(' '));
    return new Promise<T>((resolve, reject) => answers.set(name, { resolve: resolve as (value: unknown) => void, reject }));
  };
  const loads: DashboardLoads = {
    loadDietWeek: (today) => wait('diet', today),
    loadDietProfile: () => wait('dietProfile'),
    loadWorkoutWeek: (today, zone) => wait('workout', today, zone),
    loadTrades: () => wait('trades'),
    fetchQuotes: () => wait('quotes'),
    loadLedgerMonth: (today, offset) => wait('ledger', today, offset),
  };
  const answer = (name: string, value: unknown) => answers.get(name)!.resolve(value);
  const fail = (name: string) => answers.get(name)!.reject(new Error('식단 추이를 불러오지 못했어요: 연결이 끊겼어요'));
  return { loads, calls, answer, fail };
}

describe('loading the dashboard data', () => {
  it('starts only the chosen areas, all at once, and answers once every load has settled', async () => {
    const hand = handLoads();
    let settled: DashboardData | null = null;
    void loadDashboardData(['workout', 'game'], TODAY, 'Asia/Seoul', hand.loads).then((data) => (settled = data));
    expect(hand.calls).toEqual(['workout 2025-03-10 Asia/Seoul', 'ledger 2025-03-10 0']);

    hand.answer('workout', WEEK);
    await Promise.resolve();
    expect(settled).toBeNull();
    hand.answer('ledger', monthOf([]));
    await expect.poll(() => settled).not.toBeNull();
    expect(settled).toEqual({
      dietDays: null,
      calorieTarget: null,
      workoutWeek: WEEK,
      holdings: null,
      money: monthOf([]),
      investLoaded: false,
    });
  });

  it('counts a failed load as absent and keeps the others', async () => {
    const hand = handLoads();
    const loading = loadDashboardData(['diet'], TODAY, 'Asia/Seoul', hand.loads);
    expect(hand.calls).toEqual(['diet 2025-03-10', 'dietProfile', 'ledger 2025-03-10 0']);
    hand.answer('diet', DIET_DAYS);
    hand.fail('dietProfile');
    hand.fail('ledger');
    expect(await loading).toEqual({
      dietDays: DIET_DAYS,
      calorieTarget: null,
      workoutWeek: null,
      holdings: null,
      money: null,
      investLoaded: false,
    });
  });

  it('takes the calorie target from the diet profile', async () => {
    const hand = handLoads();
    const loading = loadDashboardData(['diet'], TODAY, 'Asia/Seoul', hand.loads);
    hand.answer('diet', DIET_DAYS);
    hand.answer('dietProfile', { target_kcal: 2200 });
    hand.answer('ledger', monthOf([]));
    expect((await loading).calorieTarget).toBe(2200);
  });
});

describe('loading the holdings', () => {
  const COIN = instrument('1', 'KRW', { name: 'Bitcoin', name_ko: '비트코인' });
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

  it('asks for quotes only after trades were found, and values them', async () => {
    const hand = handLoads();
    const loading = loadDashboardData(['invest'], TODAY, 'Asia/Seoul', hand.loads);
    expect(hand.calls).toEqual(['trades', 'ledger 2025-03-10 0']);
    hand.answer('trades', { trades: [trade('1', 'buy', 2, 100, 0)], instruments: new Map([['1', COIN]]) });
    await settle();
    expect(hand.calls).toContain('quotes');
    hand.answer('quotes', { quotes: { '1': { price: 150, changePct: 1.5 } }, fx: null, missing: [], sample: true });
    hand.answer('ledger', monthOf([]));
    const { holdings } = await loading;
    expect(holdings?.sample).toBe(true);
    expect(holdings?.valuation).toMatchObject({ totalValueKrw: 300, totalReturnPct: 50, partial: false });
  });

  it('has no holdings without trades, and never asks for quotes then', async () => {
    const hand = handLoads();
    const loading = loadDashboardData(['invest'], TODAY, 'Asia/Seoul', hand.loads);
    hand.answer('trades', { trades: [], instruments: new Map() });
    hand.answer('ledger', monthOf([]));
    expect((await loading).holdings).toBeNull();
    expect(hand.calls).not.toContain('quotes');
  });

  it('still shows the holdings, unpriced, when the quotes cannot be had', async () => {
    const hand = handLoads();
    const loading = loadDashboardData(['invest'], TODAY, 'Asia/Seoul', hand.loads);
    hand.answer('trades', { trades: [trade('1', 'buy', 2, 100, 0)], instruments: new Map([['1', COIN]]) });
    await settle();
    hand.fail('quotes');
    hand.answer('ledger', monthOf([]));
    const { holdings } = await loading;
    expect(holdings?.valuation.rows).toHaveLength(1);
    expect(holdingsCardOf(holdings ?? null)).toEqual({
      meta: null,
      rows: [{ key: '1', name: '비트코인', today: '—', className: '' }],
      sum: null,
      sample: false,
    });
  });
});

describe('the card grid', () => {
  const loaded: DashboardData = {
    dietDays: DIET_DAYS,
    calorieTarget: null,
    workoutWeek: WEEK,
    holdings: null,
    money: monthOf([LUNCH]),
    investLoaded: true,
  };
  const kinds = (interests: unknown, data: DashboardData | null) =>
    cardSlots(interestsOf(interests), data).map((slot) => (slot.kind === 'announcement' ? slot.key : slot.kind));

  it.each<[string, unknown, DashboardData | null, string[]]>([
    ['every area, in the order chosen', ['fashion', 'invest', 'workout', 'diet', 'game'], loaded, ['fashion', 'holdings', 'workout', 'diet', 'game', 'spending']],
    // The holdings card shows once the data is there, with or without holdings.
    ['before the data arrives: only what needs none', ['diet', 'invest', 'game'], null, ['game']],
    ['areas without data left out', ['diet', 'workout', 'invest'], { ...loaded, dietDays: null, workoutWeek: null }, ['holdings', 'spending']],
    // Investments just chosen: the data on screen was loaded without them, so the card waits for the next load.
    ['holdings not yet asked for', ['invest'], { ...loaded, investLoaded: false }, ['spending']],
    ['unknown keys and repeats', ['webtoon', 'game', 'game', 42, 'toString'], loaded, ['game', 'spending']],
    ['no interests: the hint, then spending', [], loaded, ['hint', 'spending']],
    ['a missing list counts as empty', null, null, ['hint']],
    ['no spending card for a month with nothing in it', ['game'], { ...loaded, money: monthOf([]) }, ['game']],
    ['a month with a budget but no entries', [], { ...loaded, money: monthOf([], [{ category: null, monthly_krw: 1_000_000 }]) }, ['hint', 'spending']],
  ])('%s', (_, interests, data, expected) => {
    expect(kinds(interests, data)).toEqual(expected);
  });
});

describe('the holdings card', () => {
  const rows = ['BTC', 'ETH', 'AAPL', 'TSLA', 'XRP'].map((symbol, index) => ({
    instrument: instrument(String(index), 'KRW', { symbol, name: symbol, name_ko: index === 0 ? '비트코인' : null }),
    quantity: 1,
    avgPrice: 1,
    price: 1,
    todayPct: [2.5, -1, 0, null, 3][index] ?? null,
    marketValueKrw: 1000 - index,
    costKrw: 900,
    returnPct: null,
  }));
  const valuation = {
    rows,
    totalValueKrw: 1_234_567.4,
    totalCostKrw: 1_000_000,
    totalPnlKrw: 234_567.4,
    totalReturnPct: 23.45674,
    partial: true,
    fxRate: null,
  };

  it('shows the four largest with today\'s move, the total return and the value of the priced ones', () => {
    expect(holdingsCardOf({ valuation, sample: false })).toEqual({
      meta: { text: '+23.46%', className: 'is-up' },
      rows: [
        { key: '0', name: '비트코인', today: '오늘 +2.50%', className: 'is-up' },
        { key: '1', name: 'ETH', today: '오늘 -1.00%', className: 'is-down' },
        { key: '2', name: 'AAPL', today: '오늘 0.00%', className: '' },
        { key: '3', name: 'TSLA', today: '—', className: '' },
      ],
      sum: '평가금액 1,234,567원 (가격 아는 종목만)',
      sample: false,
    });
    const whole = holdingsCardOf({ valuation: { ...valuation, partial: false, totalReturnPct: -5 }, sample: true });
    expect([whole.sum, whole.meta, whole.sample]).toEqual(['평가금액 1,234,567원', { text: '-5.00%', className: 'is-down' }, true]);
  });

  it('has only its empty note without holdings or rows', () => {
    const empty = { meta: null, rows: [], sum: null, sample: false };
    expect(holdingsCardOf(null)).toEqual(empty);
    expect(
      holdingsCardOf({ valuation: { ...valuation, rows: [], totalValueKrw: null, totalReturnPct: null }, sample: false }),
    ).toEqual(empty);
  });
});

describe('the spending card', () => {
  it('shows the month with no entries as 0원 and its empty line', () => {
    const card = spendingCardOf(monthOf([], [{ category: null, monthly_krw: 1_000_000 }]).summary);
    expect(card).toEqual({
      budget: { meta: '예산 0%', over: false, barPct: 0, barOver: false, usedPct: 0 },
      expense: '0원',
      sum: NO_SPENDING,
    });
  });

  it('lists the three largest categories and marks the overall budget once it is overspent', () => {
    const entries = [
      { ...LUNCH, id: 'a', category: '식비', amount_krw: 500_000 },
      { ...LUNCH, id: 'b', category: '교통', amount_krw: 300_000 },
      { ...LUNCH, id: 'c', category: '쇼핑', amount_krw: 400_000 },
      { ...LUNCH, id: 'd', category: '카페·간식', amount_krw: 1_000 },
    ];
    const card = spendingCardOf(monthOf(entries, [{ category: null, monthly_krw: 1_000_000 }]).summary);
    expect(card.sum).toBe('식비 500,000원 · 쇼핑 400,000원 · 교통 300,000원');
    expect(card.budget).toEqual({ meta: '예산 120%', over: true, barPct: 100, barOver: true, usedPct: 120 });
    // At exactly 100 % the bar turns red although nothing is over yet.
    const full = spendingCardOf(monthOf([{ ...LUNCH, amount_krw: 10_000 }], [{ category: null, monthly_krw: 10_000 }]).summary);
    expect(full.budget).toMatchObject({ meta: '예산 100%', over: false, barPct: 100, barOver: true });
    // A category budget alone is no overall budget.
    expect(spendingCardOf(monthOf(entries, [{ category: '식비', monthly_krw: 100_000 }]).summary).budget).toBeNull();
  });
});
