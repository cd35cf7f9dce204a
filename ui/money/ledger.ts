// The ledger's rules: which days a ledger month covers, what a month adds up to, what a new entry must
// satisfy and how entries are grouped for display. Pure functions only; the service calls live in
// ledgerData.ts.

import { addDays } from '../foundation/days';
import { budgetStatusOf, orderBudgets, type BudgetRow, type BudgetStatus } from './budgets';
import { categoriesOf, type LedgerKind } from './categories';

export const AMOUNT_MAX = 100_000_000;
export const MEMO_MAX = 100;

export interface LedgerEntry {
  id: string;
  kind: LedgerKind;
  amount_krw: number;
  category: string;
  memo: string | null;
  occurred_on: string;
  source: 'manual' | 'chat';
}

export interface NewLedgerEntry {
  kind: LedgerKind;
  amount_krw: number;
  category: string;
  memo: string | null;
  occurred_on: string;
}

export interface LedgerPeriod {
  from: string;
  to: string;
}

export interface CategorySpending {
  category: string;
  amount: number;
  count: number;
}

export interface LedgerSummary extends LedgerPeriod {
  income: number;
  expense: number;
  byCategory: CategorySpending[];
  budgets: BudgetStatus[];
}

export interface LedgerMonth {
  summary: LedgerSummary;
  entries: LedgerEntry[];
}

export interface DayGroup {
  date: string;
  items: LedgerEntry[];
}

function parseDayKey(key: string): { year: number; month: number; day: number } {
  const [year = NaN, month = NaN, day = NaN] = key.split('-').map(Number);
  return { year, month, day };
}

// Calendar arithmetic that lets months and days run over: month 0 is December of the year before,
// day 0 the last day of the month before, day 31 of a 30-day month the 1st of the next. Months are
// 1-based here, as in day keys.
function normalisedDay(year: number, month: number, day: number): Date {
  return new Date(Date.UTC(year, month - 1, day));
}

function keyOf(date: Date): string {
  const year = String(date.getUTCFullYear()).padStart(4, '0');
  const month = String(date.getUTCMonth() + 1).padStart(2, '0');
  const day = String(date.getUTCDate()).padStart(2, '0');
  return `${year}-${month}-${day}`;
}

const DAY_MS = 86_400_000;

/**
 * The ledger month that contains `dayKey` when months begin on `startDay` (1 when missing).
 *
 * A month begins on day `startDay` of some calendar month m, counted with normalised arithmetic, so a
 * start day past the end of a short month runs into the next one (day 31 of April is May 1). It ends
 * the day before the next month's start, day `startDay` of month m + 1. For start days up to 28 that
 * is simply day `startDay − 1` of the next month. For 29 to 31 it keeps the months from overlapping:
 * with start day 31, April's month is May 1 to May 30 and May's month is May 31 to June 30, so every
 * day belongs to exactly one month and stepping back from any month reaches the one before it.
 */
export function periodFor(dayKey: string, startDay: number | null | undefined): LedgerPeriod {
  const start = clampStartDay(startDay);
  const { year, month, day } = parseDayKey(dayKey);
  const target = Date.UTC(year, month - 1, day);
  // Starts grow with the month, so the month holding the day is the latest one starting on or
  // before it; a spilled start can be up to two calendar months back.
  let m = month;
  while (normalisedDay(year, m, start).getTime() > target) m -= 1;
  const from = normalisedDay(year, m, start);
  const to = new Date(normalisedDay(year, m + 1, start).getTime() - DAY_MS);
  return { from: keyOf(from), to: keyOf(to) };
}

// A stored start day outside 1–31 (or not a whole number) means nothing sensible; treat it as unset.
function clampStartDay(startDay: number | null | undefined): number {
  if (typeof startDay !== 'number' || !Number.isInteger(startDay) || startDay < 1 || startDay > 31) {
    return 1;
  }
  return startDay;
}

/** The ledger month `offset` months before the one containing `today`; offsets above 0 mean 0. */
export function periodAt(today: string, startDay: number | null | undefined, offset: number): LedgerPeriod {
  let period = periodFor(today, startDay);
  for (let step = 0; step < -offset; step += 1) period = periodFor(addDays(period.from, -1), startDay);
  return period;
}

export function summarizeLedger(
  entries: readonly LedgerEntry[],
  budgetRows: readonly BudgetRow[],
  period: LedgerPeriod,
): LedgerSummary {
  let income = 0;
  let expense = 0;
  // A Map keeps first-occurrence order, which the stable sort below keeps for equal amounts.
  const byCategory = new Map<string, CategorySpending>();
  for (const entry of entries) {
    if (entry.occurred_on < period.from || entry.occurred_on > period.to) continue;
    if (entry.kind === 'income') {
      income += entry.amount_krw;
      continue;
    }
    expense += entry.amount_krw;
    const item = byCategory.get(entry.category);
    if (item) {
      item.amount += entry.amount_krw;
      item.count += 1;
    } else {
      byCategory.set(entry.category, { category: entry.category, amount: entry.amount_krw, count: 1 });
    }
  }
  const spending = [...byCategory.values()].sort((a, b) => b.amount - a.amount);
  const sums = new Map(spending.map((item) => [item.category, item.amount]));
  const budgets = orderBudgets(budgetRows).map((row) => budgetStatusOf(row, expense, sums));
  return { from: period.from, to: period.to, income, expense, byCategory: spending, budgets };
}

/** The first rule a new entry breaks, as the message to show, or null when it is fine. */
export function validateLedgerEntry(entry: NewLedgerEntry): string | null {
  const amount = entry.amount_krw;
  if (!Number.isInteger(amount) || amount < 1 || amount > AMOUNT_MAX) {
    return '금액은 1원부터 1억 원까지예요';
  }
  if (!categoriesOf(entry.kind).includes(entry.category)) return '분류를 골라 주세요';
  // String length counts UTF-16 code units, as the memo field's own limit does.
  if ((entry.memo ?? '').length > MEMO_MAX) return '메모는 100자까지예요';
  return null;
}

/** Why the date of a new entry cannot be used, or null: it must be a day, and not after today. */
export function checkEntryDate(date: string, today: string): string | null {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(date)) return '날짜를 골라 주세요';
  if (date > today) return '오늘 이후 날짜에는 기록할 수 없어요';
  return null;
}

/** Entries in display order (newest day first) → one group per run of equal days. */
export function groupByDay(entries: readonly LedgerEntry[]): DayGroup[] {
  const groups: DayGroup[] = [];
  for (const entry of entries) {
    const last = groups.at(-1);
    if (last && last.date === entry.occurred_on) last.items.push(entry);
    else groups.push({ date: entry.occurred_on, items: [entry] });
  }
  return groups;
}

/**
 * An amount as typed: every character but the digits 0–9 is dropped ("12,000원" reads 12000) and an
 * empty rest is 0. A rest too long to be exact reads as Infinity or an inexact number, which the
 * amount rules then refuse.
 */
export function parseAmountText(text: string): number {
  const digits = text.replace(/[^0-9]/g, '');
  return digits === '' ? 0 : Number(digits);
}
