import { useRef, useState, type FormEvent } from 'react';
import { Button } from '../foundation/Button';
import { Card } from '../foundation/frames';
import { todayKey } from '../foundation/days';
import { categoriesOf, type LedgerKind } from './categories';
import { AmountInput, ChoiceSelect, refocusAmount } from './LedgerInputs';
import { MEMO_MAX, parseAmountText, type NewLedgerEntry } from './ledger';

const FIRST_CATEGORY: Record<LedgerKind, string> = { expense: '식비', income: '월급' };

export interface EntryFormProps {
  /** Adds the entry; true once it is recorded, false when it failed (the page shows why). */
  onAdd: (entry: NewLedgerEntry) => Promise<boolean>;
}

/** The row of fields that records an entry by hand. */
export function EntryForm({ onAdd }: EntryFormProps) {
  const [kind, setKind] = useState<LedgerKind>('expense');
  const [category, setCategory] = useState(FIRST_CATEGORY.expense);
  const [amountText, setAmountText] = useState('');
  const [memo, setMemo] = useState('');
  const [date, setDate] = useState(() => todayKey());
  const [busy, setBusy] = useState(false);
  const amountField = useRef<HTMLInputElement>(null);
  const form = useRef<HTMLFormElement>(null);
  const blank = amountText.trim() === '';

  function handleKindChange(next: LedgerKind) {
    setKind(next);
    setCategory(FIRST_CATEGORY[next]);
  }

  async function handleSubmit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (busy || blank) return;
    setBusy(true);
    const trimmed = memo.trim();
    const added = await onAdd({
      kind,
      amount_krw: parseAmountText(amountText),
      category,
      memo: trimmed === '' ? null : trimmed,
      occurred_on: date,
    });
    if (added) {
      setAmountText('');
      setMemo('');
    }
    setBusy(false);
    refocusAmount(form.current, amountField.current);
  }

  return (
    <Card className="ledger__card">
      <form ref={form} className="entry-form" onSubmit={handleSubmit}>
        <select
          className="field__input ledger__input entry-form__kind"
          aria-label="종류"
          value={kind}
          onChange={(event) => handleKindChange(event.target.value === 'income' ? 'income' : 'expense')}
        >
          <option value="expense">지출</option>
          <option value="income">수입</option>
        </select>
        <ChoiceSelect
          label="분류"
          className="entry-form__category"
          options={categoriesOf(kind)}
          value={category}
          onChange={setCategory}
        />
        <AmountInput
          ref={amountField}
          label="금액"
          className="entry-form__amount"
          placeholder="금액 (원)"
          value={amountText}
          onChange={setAmountText}
        />
        <input
          className="field__input ledger__input entry-form__memo"
          aria-label="메모"
          placeholder="메모 (예: 점심)"
          maxLength={MEMO_MAX}
          value={memo}
          onChange={(event) => setMemo(event.target.value)}
        />
        <input
          className="field__input ledger__input entry-form__date"
          aria-label="날짜"
          type="date"
          max={todayKey()}
          value={date}
          onChange={(event) => setDate(event.target.value)}
        />
        <Button type="submit" className="entry-form__submit" busy={busy} disabled={blank}>
          기록
        </Button>
      </form>
    </Card>
  );
}
