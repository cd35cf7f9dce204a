import { useCallback, useRef, useState } from 'react';
import { Button } from '../foundation/Button';
import { ErrorLine } from '../foundation/Field';
import { LoadingLine } from '../foundation/frames';
import { useSession } from '../foundation/session';
import { BudgetCard } from './BudgetCard';
import { CategorySpendingCard } from './CategorySpendingCard';
import { EntryForm } from './EntryForm';
import { EntryList } from './EntryList';
import { LedgerStats } from './LedgerStats';
import type { LedgerMonth, NewLedgerEntry } from './ledger';
import { addLedgerEntry, deleteLedgerEntry, failureText, loadLedgerMonth, saveBudget } from './ledgerData';
import { periodLabel } from './ledgerTexts';
import { useLedgerMonth, type LoadLedgerMonth } from './useLedgerMonth';
import './ledger.css';

/** What the ledger screen asks of the service; the page passes the real calls, tests their stand-ins. */
export interface LedgerCalls {
  loadMonth: LoadLedgerMonth;
  addEntry(entry: NewLedgerEntry): Promise<void>;
  deleteEntry(id: string): Promise<void>;
  saveBudget(userId: string, category: string | null, amount: number): Promise<void>;
}

const SERVICE_CALLS: LedgerCalls = {
  loadMonth: loadLedgerMonth,
  addEntry: addLedgerEntry,
  deleteEntry: deleteLedgerEntry,
  saveBudget,
};

export default function LedgerPage() {
  const session = useSession();
  return <LedgerScreen userId={session.user.id} calls={SERVICE_CALLS} />;
}

export interface LedgerScreenProps {
  userId: string | null;
  calls: LedgerCalls;
}

export function LedgerScreen({ userId, calls }: LedgerScreenProps) {
  const [offset, setOffset] = useState(0);
  // Once set, the error stays until the page is left: later loads and saves do not clear it.
  const [error, setError] = useState<string | null>(null);
  const { month, reload } = useLedgerMonth(calls.loadMonth, offset, setError);

  const handleAdd = useCallback(
    async (entry: NewLedgerEntry): Promise<boolean> => {
      try {
        await calls.addEntry(entry);
      } catch (failure) {
        setError(failureText(failure, '기록하지 못했어요'));
        return false;
      }
      reload();
      return true;
    },
    [calls, reload],
  );

  const handleDelete = useCallback(
    async (id: string) => {
      try {
        await calls.deleteEntry(id);
      } catch (failure) {
        setError(failureText(failure, '지우지 못했어요'));
      }
      reload();
    },
    [calls, reload],
  );

  const handleSaveBudget = useCallback(
    async (category: string | null, amount: number): Promise<boolean> => {
      if (userId === null) return false;
      try {
        await calls.saveBudget(userId, category, amount);
      } catch (failure) {
        setError(failureText(failure, '예산을 저장하지 못했어요'));
        return false;
      }
      reload();
      return true;
    },
    [calls, userId, reload],
  );

  return (
    <div className="page ledger">
      <header className="page__header ledger__header">
        <div>
          <h1 className="page__title">가계부</h1>
          <p className="page__sub">채팅에서 "점심 9천원"이라고 말해도 기록돼요</p>
        </div>
        <MonthSwitch offset={offset} month={month} onMove={(step) => setOffset((current) => current + step)} />
      </header>
      {error !== null ? <ErrorLine className="ledger__error">{error}</ErrorLine> : null}
      {month === null ? (
        error === null ? <LoadingLine /> : null
      ) : (
        <LedgerMonthView
          month={month}
          canSetBudgets={userId !== null}
          onAdd={handleAdd}
          onDelete={handleDelete}
          onSaveBudget={handleSaveBudget}
        />
      )}
    </div>
  );
}

interface MonthSwitchProps {
  offset: number;
  month: LedgerMonth | null;
  onMove: (step: -1 | 1) => void;
}

function MonthSwitch({ offset, month, onMove }: MonthSwitchProps) {
  const label = offset === 0 ? '이번 달' : month ? periodLabel(month.summary) : '';
  const previous = useRef<HTMLButtonElement>(null);

  function handleNext() {
    // "다음 ›" is disabled on reaching the current month, which would drop the keyboard focus.
    if (offset + 1 >= 0) previous.current?.focus();
    onMove(1);
  }

  return (
    <nav className="ledger__months" aria-label="기간">
      <Button ref={previous} variant="weak" onClick={() => onMove(-1)}>
        ‹ 이전
      </Button>
      <span className="ledger__month-label" aria-live="polite">
        {label}
      </span>
      <Button variant="weak" disabled={offset >= 0} onClick={handleNext}>
        다음 ›
      </Button>
    </nav>
  );
}

export interface LedgerMonthViewProps {
  month: LedgerMonth;
  canSetBudgets: boolean;
  onAdd: (entry: NewLedgerEntry) => Promise<boolean>;
  onDelete: (id: string) => Promise<void>;
  onSaveBudget: (category: string | null, amount: number) => Promise<boolean>;
}

/** Everything under the header once a month is loaded. */
export function LedgerMonthView({ month, canSetBudgets, onAdd, onDelete, onSaveBudget }: LedgerMonthViewProps) {
  const { summary, entries } = month;
  return (
    <>
      <LedgerStats summary={summary} />
      <div className="ledger__columns">
        <aside className="ledger__side">
          <BudgetCard budgets={summary.budgets} canSave={canSetBudgets} onSave={onSaveBudget} />
          <CategorySpendingCard items={summary.byCategory} />
        </aside>
        <div className="ledger__main">
          <EntryForm onAdd={onAdd} />
          <EntryList entries={entries} monthKey={summary.from} onDelete={onDelete} />
        </div>
      </div>
    </>
  );
}
