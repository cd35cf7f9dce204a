// The benchmark page. The runner opens it in Chromium and calls the measurements below; each returns
// plain numbers for the runner to print.

import { createRoot } from 'react-dom/client';
import { median, timeUntilDrawn } from '../../foundation/bench/timing';
import { dayKeyOf, deviceZone, todayKey } from '../../foundation/days';
import { writeTokens } from '../../foundation/tokens';
import 'virtual:pretendard.css';
import '../../foundation/global.css';
import '../../foundation/controls.css';
import { fetchQuotes, loadTrades, type TradeJournal } from '../../money/investData';
import { loadLedgerMonth } from '../../money/ledgerData';
import type { Instrument, QuoteSet, Trade } from '../../money/portfolio';
import { summarizeLedger, type LedgerEntry, type LedgerMonth } from '../../money/ledger';
import { costOf, summarizeCosts, type LlmCallRow } from '../cost';
import { loadDashboardData } from '../dashboard';
import { DashboardScreen, type DashboardCalls } from '../DashboardPage';
import { loadDailyReport, loadDietProfile, loadDietWeek, loadWorkoutWeek } from '../dailyData';
import { windowDays, type DietDay } from '../diet';
import type { BriefingRow } from '../report';
import type { WorkoutWeek } from '../workout';

const PROVIDERS = ['gemini', 'gemini', 'gemini', 'solar', 'claude'];
const FEATURES = ['chat', 'chat.tools', 'diet.vision', 'briefing', 'invest.news', 'embed.memories', 'chat.invest', 'diet.text'];

/** Two months of calls, newest first as the service returns them, with text costs and evaluations among them. */
function callsOf(count: number, today: string): LlmCallRow[] {
  const end = Date.parse(`${today}T12:00:00Z`);
  const span = 62 * 86_400_000;
  return Array.from({ length: count }, (_, i) => {
    const evaluation = i % 11 === 0;
    return {
      created_at: new Date(end - Math.floor((i * span) / count)).toISOString(),
      provider: PROVIDERS[i % PROVIDERS.length] ?? null,
      model: 'model',
      feature: evaluation ? 'eval.judge' : (FEATURES[i % FEATURES.length] ?? null),
      client: evaluation ? 'eval' : 'app',
      eval_name: evaluation ? (i % 2 ? 'tone-check' : 'persona-v2') : null,
      cost_usd: i % 3 === 0 ? String(0.0004 + (i % 7) * 0.0003) : 0.012 + (i % 4) * 0.004,
      status: i % 17 === 0 ? 'error' : 'ok',
    };
  });
}

/**
 * summarizeCosts beside the least any summary must do (one pass adding up the costs) and beside the
 * obvious way of finding each row's day (formatting every instant in the zone), which it avoids.
 */
function summarize(count: number, runs: number) {
  const today = todayKey();
  const zone = deviceZone();
  const rows = callsOf(count, today);
  const ours: number[] = [];
  const floor: number[] = [];
  const formatted: number[] = [];
  const bare = () => rows.reduce((sum, row) => sum + costOf(row), 0);
  const formatEach = () => rows.reduce((sum, row) => sum + dayKeyOf(row.created_at, zone).length, 0);
  // Each compiled before anything is timed: a few runs, so the optimising compiler has had its turn.
  let sink = formatEach();
  for (let warm = 0; warm < 10; warm++) sink += summarizeCosts(rows, today, zone).month.cost + bare();
  for (let run = 0; run < runs; run++) {
    let started = performance.now();
    sink += summarizeCosts(rows, today, zone).month.cost;
    ours.push(performance.now() - started);
    started = performance.now();
    sink += bare();
    floor.push(performance.now() - started);
    if (run % 4 === 0) {
      started = performance.now();
      sink += formatEach();
      formatted.push(performance.now() - started);
    }
  }
  return { oursMs: median(ours), oursMaxMs: Math.max(...ours), floorMs: median(floor), formattedMs: median(formatted), sink };
}

// ——— The dashboard drawn once its data arrives ———

function sampleData() {
  const today = todayKey();
  const days = windowDays(today);
  const report: BriefingRow = {
    id: 'b1',
    date: today,
    text: '형, 오늘은 좀 쌀쌀하대. 겉옷 챙겨서 나가자\n- 어제는 1,980kcal 먹었어\n- 이번 주 운동 3번째 날이야\n- 비트코인이 조금 올랐어\n- 오늘 올라오는 웹툰: 화산귀환',
    status: 'sent',
    send_result: 'no_consent',
    facts: {},
    created_at: null,
  };
  const diet: DietDay[] = days.map((date, i) =>
    i === 2 ? { date, logged: false, kcal: 0, protein_g: 0 } : { date, logged: true, kcal: 1700 + i * 90, protein_g: 70 + i },
  );
  const week: WorkoutWeek = {
    days: days.map((date, i) => ({ date, volumeKg: i % 2 ? 0 : 3000 + i * 100, sessions: i % 2 ? 0 : 1 })),
    sessions: 4,
    volumeKg: 12_600,
  };
  const entries: LedgerEntry[] = Array.from({ length: 200 }, (_, i) => ({
    id: `e${i}`,
    kind: 'expense',
    amount_krw: 1_000 + i * 37,
    category: ['식비', '교통', '쇼핑', '카페·간식'][i % 4] ?? '식비',
    memo: null,
    occurred_on: days[i % 7] ?? today,
    source: 'manual',
  }));
  const month: LedgerMonth = {
    summary: summarizeLedger(entries, [{ category: null, monthly_krw: 1_500_000 }], { from: days[0]!, to: today }),
    entries,
  };
  const names = [
    ['비트코인', 'KRW', 142_000_000, 1.2],
    ['이더리움', 'KRW', 5_100_000, -0.8],
    ['애플', 'USD', 231.5, 0.4],
    ['테슬라', 'USD', 412.2, -2.1],
    ['엔비디아', 'USD', 138.9, null],
  ] as const;
  const instruments = new Map<string, Instrument>(
    names.map(([name_ko, currency], i) => [
      String(i),
      { id: String(i), kind: currency === 'USD' ? 'us_stock' : 'crypto', symbol: `S${i}`, name: `Name ${i}`, name_ko, news_keywords: [], currency },
    ]),
  );
  const trades: Trade[] = names.map(([, , price], i) => ({
    id: `t${i}`,
    instrument_id: String(i),
    side: 'buy',
    quantity: i + 1,
    price: price * 0.9,
    fee: 0,
    traded_at: `2025-01-0${i + 1}T00:00:00.000Z`,
    reason: null,
  }));
  const journal: TradeJournal = { trades, instruments };
  const quotes: QuoteSet = {
    quotes: Object.fromEntries(names.map(([, , price, changePct], i) => [String(i), { price, changePct }])),
    fx: { rate: 1_380 },
    missing: [],
    sample: true,
    sampleKinds: ['price', 'fx'],
    samples: {},
  };
  return { report, diet, week, month, journal, quotes };
}

const PROFILE = { nickname: '민수', interests: ['diet', 'workout', 'invest', 'game', 'fashion'], briefing_time: '07:30' };

/**
 * The dashboard waiting for its data, then every answer arriving together: the time from the answers
 * to the page's DOM being committed and laid out with every card, and to the frame after it.
 */
function renderDashboard(runs: number) {
  const sample = sampleData();
  return timeUntilDrawn(
    runs,
    () => {
      const answers: Array<() => void> = [];
      let released = false;
      // Loads that start after the answers were let go (the quotes, once the trades are in) answer at once.
      const later = <T,>(value: T) =>
        new Promise<T>((resolve) => (released ? resolve(value) : answers.push(() => resolve(value))));
      const calls: DashboardCalls = {
        loadDailyReport: () => later(sample.report),
        loadDietWeek: () => later(sample.diet),
        loadDietProfile: () => later({ target_kcal: 2200 }),
        loadWorkoutWeek: () => later(sample.week),
        loadTrades: () => later(sample.journal),
        fetchQuotes: () => later(sample.quotes),
        loadLedgerMonth: () => later(sample.month),
      };
      const release = () => {
        released = true;
        for (const answer of answers) answer();
      };
      return { element: <DashboardScreen profile={PROFILE} calls={calls} />, release };
    },
    (container) =>
      container.querySelector('.dash-spending') !== null &&
      container.querySelector('.report__list') !== null &&
      container.querySelector('.dash-holdings > li') !== null,
  );
}

/** Leaves the dashboard drawn with the sample data, to look at. */
function show() {
  const sample = sampleData();
  const calls: DashboardCalls = {
    loadDailyReport: async () => sample.report,
    loadDietWeek: async () => sample.diet,
    loadDietProfile: async () => ({ target_kcal: 2200 }),
    loadWorkoutWeek: async () => sample.week,
    loadTrades: async () => sample.journal,
    fetchQuotes: async () => sample.quotes,
    loadLedgerMonth: async () => sample.month,
  };
  createRoot(document.getElementById('root')!).render(<DashboardScreen profile={PROFILE} calls={calls} />);
}

/**
 * The dashboard's real loads with the real service client, against whatever answers the network (the
 * runner answers every request itself after a fixed delay). Answers when everything has settled.
 */
async function loadForReal(interests: string[]) {
  const today = todayKey();
  const started = performance.now();
  const [data, report] = await Promise.all([
    loadDashboardData(interests, today, deviceZone(), {
      loadDietWeek: (day) => loadDietWeek(day),
      loadDietProfile,
      loadWorkoutWeek: (day, zone) => loadWorkoutWeek(day, zone),
      loadTrades,
      fetchQuotes,
      loadLedgerMonth,
    }),
    loadDailyReport(today).catch(() => null),
  ]);
  return {
    totalMs: performance.now() - started,
    present: (['dietDays', 'calorieTarget', 'workoutWeek', 'holdings', 'money'] as const).filter((key) => data[key] !== null),
    report: report !== null,
  };
}

declare global {
  interface Window {
    dashboardBench: {
      summarize: typeof summarize;
      renderDashboard: typeof renderDashboard;
      show: typeof show;
      loadForReal: typeof loadForReal;
    };
  }
}

writeTokens(document.documentElement);
window.dashboardBench = { summarize, renderDashboard, show, loadForReal };
