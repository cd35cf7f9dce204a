import { cx } from '../foundation/classes';
import { SectionCard } from '../foundation/frames';
import type { LedgerSummary } from '../money/ledger';
import { spendingCardOf } from './moneyCards';
// The budget bar is the ledger's own, drawn with its classes.
import '../money/ledger.css';

/** This ledger month's spending, the overall budget's bar and the three largest categories. */
export function SpendingCard({ summary }: { summary: LedgerSummary }) {
  const card = spendingCardOf(summary);
  return (
    <SectionCard
      title="이번 달 지출"
      className="dash-spending"
      meta={card.budget?.meta}
      metaClassName={card.budget?.over ? 'is-up' : undefined}
    >
      <p className="dash-spending__amount">{card.expense}</p>
      {card.budget ? (
        <div
          className="budget-bar"
          role="meter"
          aria-label="이번 달 예산"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={card.budget.barPct}
          aria-valuetext={`${card.budget.usedPct}%`}
        >
          <div className={cx('budget-bar__fill', card.budget.barOver && 'is-over')} style={{ width: `${card.budget.barPct}%` }} />
        </div>
      ) : null}
      <p className="interest__sum">{card.sum}</p>
    </SectionCard>
  );
}
