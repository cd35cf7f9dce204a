// The benchmark page. The runner opens it in Chromium and calls the measurements below; each returns
// plain numbers for the runner to print.

import { createRoot } from 'react-dom/client';
import { median, timeUntilDrawn } from '../../foundation/bench/timing';
import { writeTokens } from '../../foundation/tokens';
import 'virtual:pretendard.css';
import '../../foundation/global.css';
import '../../foundation/controls.css';
import { LedgerScreen, type LedgerCalls } from '../LedgerPage';
import { EXPENSE_CATEGORIES, INCOME_CATEGORIES } from '../categories';
import { summarizeLedger, type LedgerEntry, type LedgerMonth } from '../ledger';

const PERIOD = { from: '2025-03-01', to: '2025-03-31' };
const MEMOS = ['점심', '카페라떼', '지하철', '장보기', null, '관리비', '영화', '택시', '편의점', null];
const BUDGETS = [
  { category: null, monthly_krw: 1_500_000 },
  { category: '식비', monthly_krw: 400_000 },
  { category: '카페·간식', monthly_krw: 80_000 },
  { category: '교통', monthly_krw: 100_000 },
  { category: '쇼핑', monthly_krw: 200_000 },
];

/** A month of entries spread over its days, newest first as the service returns them. */
function entriesOf(count: number): LedgerEntry[] {
  const entries: LedgerEntry[] = [];
  for (let i = 0; i < count; i++) {
    const day = 31 - Math.floor((i * 31) / count);
    const income = i % 25 === 0;
    const categories = income ? INCOME_CATEGORIES : EXPENSE_CATEGORIES;
    entries.push({
      id: `e${i}`,
      kind: income ? 'income' : 'expense',
      amount_krw: 1_000 + ((i * 7_919) % 90_000),
      category: categories[i % categories.length] ?? '기타',
      memo: MEMOS[i % MEMOS.length] ?? null,
      occurred_on: `2025-03-${String(day).padStart(2, '0')}`,
      source: i % 7 === 0 ? 'chat' : 'manual',
    });
  }
  return entries;
}

function totalsOnly(entries: readonly LedgerEntry[]): number {
  let income = 0;
  let expense = 0;
  for (const entry of entries) {
    if (entry.occurred_on < PERIOD.from || entry.occurred_on > PERIOD.to) continue;
    if (entry.kind === 'income') income += entry.amount_krw;
    else expense += entry.amount_krw;
  }
  return income + expense;
}

/** summarizeLedger beside the least any summary must do: one pass adding up the two totals. */
function summarize(count: number, runs: number) {
  const entries = entriesOf(count);
  const ours: number[] = [];
  const floor: number[] = [];
  // Both compiled before either is timed.
  let sink = summarizeLedger(entries, BUDGETS, PERIOD).expense + totalsOnly(entries);
  for (let run = 0; run < runs; run++) {
    let started = performance.now();
    sink += summarizeLedger(entries, BUDGETS, PERIOD).expense;
    ours.push(performance.now() - started);
    started = performance.now();
    sink += totalsOnly(entries);
    floor.push(performance.now() - started);
  }
  return { oursMs: median(ours), floorMs: median(floor), sink };
}

/**
 * The ledger page waiting for its month, then the month arriving: the time from the answer to the
 * page's DOM being committed and laid out, and to the frame after it.
 */
function renderMonth(count: number, runs: number) {
  const month: LedgerMonth = { summary: summarizeLedger(entriesOf(count), BUDGETS, PERIOD), entries: entriesOf(count) };
  return timeUntilDrawn(
    runs,
    () => {
      let arrive: (month: LedgerMonth) => void = () => {};
      const calls: LedgerCalls = {
        loadMonth: () => new Promise((resolve) => (arrive = resolve)),
        addEntry: async () => {},
        deleteEntry: async () => {},
        saveBudget: async () => {},
      };
      return { element: <LedgerScreen userId="bench" calls={calls} />, release: () => arrive(month) };
    },
    (container) => container.querySelector('.ledger__days') !== null,
  );
}

/** Leaves the page drawn with a month of `count` entries, to look at. */
function show(count: number) {
  const entries = entriesOf(count);
  const calls: LedgerCalls = {
    loadMonth: async () => ({ summary: summarizeLedger(entries, BUDGETS, PERIOD), entries }),
    addEntry: async () => {},
    deleteEntry: async () => {},
    saveBudget: async () => {},
  };
  createRoot(document.getElementById('root')!).render(<LedgerScreen userId="bench" calls={calls} />);
}

declare global {
  interface Window {
    ledgerBench: { summarize: typeof summarize; renderMonth: typeof renderMonth; show: typeof show };
  }
}

writeTokens(document.documentElement);
window.ledgerBench = { summarize, renderMonth, show };
