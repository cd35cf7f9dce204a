// What the dashboard's spending card shows of the current ledger month. The month, its budgets and the
// bar's rule come from the ledger; this only picks what the card needs.

import { moneyText } from '../foundation/money';
import { barWidthOf, isOverBudget } from '../money/budgets';
import type { LedgerSummary } from '../money/ledger';

export interface SpendingCardModel {
  /** "예산 N%" of the overall budget, or null without one; `over` once more is spent than budgeted. */
  budget: { meta: string; over: boolean; barPct: number; barOver: boolean; usedPct: number } | null;
  expense: string;
  sum: string;
}

export const NO_SPENDING = '아직 이번 달 지출 기록이 없어';

export function spendingCardOf(summary: LedgerSummary): SpendingCardModel {
  const overall = summary.budgets.find((status) => status.category === null);
  const top = summary.byCategory.slice(0, 3);
  return {
    budget: overall
      ? {
          meta: `예산 ${overall.usedPct}%`,
          over: overall.left < 0,
          barPct: barWidthOf(overall),
          barOver: isOverBudget(overall),
          usedPct: overall.usedPct,
        }
      : null,
    expense: moneyText(summary.expense),
    sum:
      top.length === 0 ? NO_SPENDING : top.map((item) => `${item.category} ${moneyText(item.amount)}`).join(' · '),
  };
}
