import { useRef, useState, type FormEvent } from 'react';
import { Button } from '../foundation/Button';
import { SectionCard } from '../foundation/frames';
import { moneyText } from '../foundation/money';
import { barWidthOf, isOverBudget, type BudgetStatus } from './budgets';
import { EXPENSE_CATEGORIES } from './categories';
import { parseAmountText } from './ledger';
import { AmountInput, ChoiceSelect, refocusAmount } from './LedgerInputs';

const NO_BUDGETS = '아직 예산이 없어요. 아래에서 정하거나 채팅에서 "한 달 예산 150만원"이라고 말해 주세요';
const OVERALL = '전체';
const BUDGET_CHOICES = [OVERALL, ...EXPENSE_CATEGORIES];

export interface BudgetCardProps {
  budgets: readonly BudgetStatus[];
  /** The form is offered only to a signed-in user, whose id every save carries. */
  canSave: boolean;
  onSave: (category: string | null, amount: number) => Promise<boolean>;
}

export function BudgetCard({ budgets, canSave, onSave }: BudgetCardProps) {
  return (
    <SectionCard title="예산" className="ledger__card">
      {budgets.length === 0 ? (
        <p className="interest__empty">{NO_BUDGETS}</p>
      ) : (
        <ul className="ledger__budgets">
          {budgets.map((status, index) => (
            <BudgetLine key={`${status.category ?? ''}:${index}`} status={status} />
          ))}
        </ul>
      )}
      {canSave ? <BudgetForm onSave={onSave} /> : null}
    </SectionCard>
  );
}

/** One budget: what is spent of it, and a bar that turns red once it is all used. */
export function BudgetLine({ status }: { status: BudgetStatus }) {
  const label = status.category ?? OVERALL;
  return (
    <li className="ledger__budget">
      <div className="ledger__line">
        <span>{label}</span>
        <span className={status.left < 0 ? 'ledger__amount is-up' : 'ledger__amount'}>
          {moneyText(status.spent)} / {moneyText(status.budget)}
        </span>
      </div>
      <div
        className="budget-bar"
        role="meter"
        aria-label={`${label} 예산`}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={barWidthOf(status)}
        aria-valuetext={`${status.usedPct}%`}
      >
        <div
          className={isOverBudget(status) ? 'budget-bar__fill is-over' : 'budget-bar__fill'}
          style={{ width: `${barWidthOf(status)}%` }}
        />
      </div>
    </li>
  );
}

function BudgetForm({ onSave }: { onSave: BudgetCardProps['onSave'] }) {
  const [category, setCategory] = useState(OVERALL);
  const [amountText, setAmountText] = useState('');
  const [busy, setBusy] = useState(false);
  const form = useRef<HTMLFormElement>(null);
  const amountField = useRef<HTMLInputElement>(null);

  async function handleSubmit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (busy || amountText.trim() === '') return;
    setBusy(true);
    const saved = await onSave(category === OVERALL ? null : category, parseAmountText(amountText));
    if (saved) setAmountText('');
    setBusy(false);
    refocusAmount(form.current, amountField.current);
  }

  return (
    <form ref={form} className="budget-form" onSubmit={handleSubmit}>
      <ChoiceSelect label="예산 분류" options={BUDGET_CHOICES} value={category} onChange={setCategory} />
      <AmountInput
        ref={amountField}
        label="예산 금액"
        placeholder="한 달 금액 (0 = 없애기)"
        value={amountText}
        onChange={setAmountText}
      />
      <Button
        type="submit"
        variant="weak"
        className="budget-form__save"
        busy={busy}
        disabled={amountText.trim() === ''}
      >
        예산 저장
      </Button>
    </form>
  );
}
