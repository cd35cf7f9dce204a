import { Stat } from '../foundation/frames';
import { moneyText } from '../foundation/money';
import type { LedgerSummary } from './ledger';
import { periodLabel } from './ledgerTexts';

/** The month's three figures: spending, income and what is left of the overall budget. */
export function LedgerStats({ summary }: { summary: LedgerSummary }) {
  const overall = summary.budgets.find((status) => status.category === null);
  const over = overall !== undefined && overall.left < 0;
  return (
    <div className="ledger__stats">
      <Stat label={`지출 · ${periodLabel(summary)}`} value={moneyText(summary.expense)} />
      <Stat label="수입" value={moneyText(summary.income)} />
      {overall ? (
        <Stat
          label="전체 예산 남은 돈"
          value={over ? `${moneyText(-overall.left)} 넘음` : moneyText(overall.left)}
          valueClassName={over ? 'is-up' : undefined}
          small={`${overall.usedPct}% 씀`}
        />
      ) : (
        <Stat label="전체 예산 남은 돈" value="예산 없음" />
      )}
    </div>
  );
}
