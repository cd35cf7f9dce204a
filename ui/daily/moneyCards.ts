// What the dashboard's money cards show: the holdings of the trade journal and the current ledger
// month's spending. The valuation, the month, its budgets and the bar's rule come from the money area;
// this only picks what the cards need.

import { changeClass, moneyText, type ChangeClass } from '../foundation/money';
import { barWidthOf, isOverBudget } from '../money/budgets';
import type { LedgerSummary } from '../money/ledger';
import { displayName } from '../money/portfolio';
import { formatPercent } from '../money/priceTexts';
import type { Holdings } from './dashboard';

export interface HoldingsCardModel {
  meta: { text: string; className: ChangeClass } | null;
  rows: Array<{ key: string; name: string; today: string; className: ChangeClass }>;
  sum: string | null;
  sample: boolean;
}

export const NO_HOLDINGS = '종목을 등록하면 오늘 움직임을 정리해줘요';
export const HOLDINGS_SHOWN = 4;

/** The holdings card: the total return, today's move of the four largest holdings and their value. */
export function holdingsCardOf(holdings: Holdings | null): HoldingsCardModel {
  if (holdings === null) return { meta: null, rows: [], sum: null, sample: false };
  const { valuation, sample } = holdings;
  const total = valuation.totalReturnPct;
  const rows = valuation.rows.slice(0, HOLDINGS_SHOWN).map((row) => ({
    key: row.instrument.id,
    name: displayName(row.instrument),
    today: row.todayPct === null ? '—' : `오늘 ${formatPercent(row.todayPct)}`,
    className: changeClass(row.todayPct),
  }));
  const value = valuation.totalValueKrw;
  return {
    meta: total === null ? null : { text: formatPercent(total), className: changeClass(total) },
    rows,
    sum: rows.length === 0 || value === null ? null : `평가금액 ${moneyText(value)}${valuation.partial ? ' (가격 아는 종목만)' : ''}`,
    sample,
  };
}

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
