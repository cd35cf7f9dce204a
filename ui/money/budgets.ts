// The budgets' rules: how much of each monthly budget a ledger month has used, the order the budgets
// are listed in, and which amounts a budget may be saved with. Pure functions only.

import { EXPENSE_CATEGORIES } from './categories';

/** A row of `ledger_budgets` as the screens read it; a null category is the overall budget. */
export interface BudgetRow {
  category: string | null;
  monthly_krw: number;
}

export interface BudgetStatus {
  category: string | null;
  budget: number;
  spent: number;
  left: number;
  usedPct: number;
}

export const BUDGET_MIN = 1_000;
export const BUDGET_MAX = 1_000_000_000;

// n ÷ d rounded half up, in exact integer steps: 999,500 of 1,000,000 is 99.95 %, which floating
// point would put a hair under the half and round down.
function roundedRatio(n: number, d: number): number {
  let q = Math.floor(n / d);
  // The floating quotient may land one off the true floor when n ÷ d is within an ulp of a whole number.
  while (q * d > n) q -= 1;
  while ((q + 1) * d <= n) q += 1;
  const rest = n - q * d;
  return 2 * rest >= d ? q + 1 : q;
}

export function budgetStatusOf(
  row: BudgetRow,
  expenseTotal: number,
  expenseByCategory: ReadonlyMap<string, number>,
): BudgetStatus {
  const budget = row.monthly_krw;
  const spent = row.category === null ? expenseTotal : (expenseByCategory.get(row.category) ?? 0);
  // A budget of 0 cannot be saved from the screens, but one stored some other way must not divide by
  // zero: anything spent against it counts as all of it used.
  const usedPct = budget > 0 ? roundedRatio(spent * 100, budget) : spent > 0 ? 100 : 0;
  return { category: row.category, budget, spent, left: budget - spent, usedPct };
}

function rankOf(category: string | null): number {
  const index = category === null ? -1 : (EXPENSE_CATEGORIES as readonly string[]).indexOf(category);
  // The overall budget and any category the list does not know share the first rank.
  return index + 1;
}

/** Overall budget first, then the categories in the expense list's order; ties keep their order. */
export function orderBudgets<T extends BudgetRow>(rows: readonly T[]): T[] {
  return [...rows].sort((a, b) => rankOf(a.category) - rankOf(b.category));
}

/** Why a budget amount cannot be saved, or null when it can (0 removes the budget). */
export function checkBudgetAmount(amount: number): string | null {
  if (amount === 0) return null;
  if (!Number.isInteger(amount) || amount < BUDGET_MIN || amount > BUDGET_MAX) return '예산은 1,000원부터예요';
  return null;
}

/** Whether a budget's bar shows as over: at 100 % or more, even while a few won are left. */
export function isOverBudget(status: BudgetStatus): boolean {
  return status.usedPct >= 100;
}

/** The bar's filled width in percent, never past the track. */
export function barWidthOf(status: BudgetStatus): number {
  return Math.max(0, Math.min(100, status.usedPct));
}
