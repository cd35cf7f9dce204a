import { memo, useMemo, useState } from 'react';
import { Button } from '../foundation/Button';
import { SectionCard } from '../foundation/frames';
import { moneyText } from '../foundation/money';
import { OverlayDialog } from '../foundation/OverlayDialog';
import { groupByDay, type DayGroup, type LedgerEntry } from './ledger';
import { dayHeading } from './ledgerTexts';
import { useFocusAfterDelete } from './useFocusAfterDelete';
import { useRowsInView, type RowSteps } from './useRowsInView';

export interface EntryListProps {
  entries: readonly LedgerEntry[];
  /** Names the month on screen; a new month starts its list from the top again. */
  monthKey: string;
  onDelete: (id: string) => Promise<void>;
}

/** The card "기록": the month's entries by day, newest first, each with its way to be deleted. */
export const EntryList = memo(function EntryList({ entries, monthKey, onDelete }: EntryListProps) {
  const [asking, setAsking] = useState<LedgerEntry | null>(null);
  const groups = useMemo(() => groupByDay(entries), [entries]);
  const { list, deleting } = useFocusAfterDelete<HTMLDivElement>(entries, '.ledger__delete');

  async function handleDelete(id: string) {
    deleting(id);
    await onDelete(id);
  }

  return (
    <SectionCard title="기록" className="ledger__card">
      {/* The list stays when its last row is deleted, so the keyboard's place stays on it. */}
      <div ref={list} tabIndex={-1} className="ledger__records">
        {entries.length === 0 ? (
          <p className="interest__empty">아직 기록이 없어요</p>
        ) : (
          <DayGroups key={monthKey} groups={groups} onAsk={setAsking} />
        )}
      </div>
      {asking ? <DeleteDialog entry={asking} onDelete={handleDelete} onClose={() => setAsking(null)} /> : null}
    </SectionCard>
  );
});

// Rows drawn at first, and added each time the end of the drawn list comes near the view. A month
// can hold thousands of entries; drawing them all before the first frame would keep the page blank
// for a noticeable moment, while a few screens' worth draws at once.
const MONTH_ROWS: RowSteps = { first: 120, more: 400 };

// Kept apart from the dialog's state, so opening and closing the dialog never redraws a long month.
const DayGroups = memo(function DayGroups({ groups, onAsk }: { groups: DayGroup[]; onAsk: (entry: LedgerEntry) => void }) {
  const total = useMemo(() => groups.reduce((sum, group) => sum + group.items.length, 0), [groups]);
  const { shown, marker } = useRowsInView<HTMLDivElement>(total, MONTH_ROWS);
  // Whole days are drawn, so a day never appears cut short.
  const visible: DayGroup[] = [];
  let rows = 0;
  for (const group of groups) {
    if (rows >= shown) break;
    visible.push(group);
    rows += group.items.length;
  }
  return (
    <div className="ledger__days">
      {visible.map((group) => (
        <section key={group.date} className="ledger__day" aria-label={dayHeading(group.date)}>
          <h3 className="ledger__day-heading">{dayHeading(group.date)}</h3>
          <ul className="ledger__entries">
            {group.items.map((entry) => (
              <EntryRow key={entry.id} entry={entry} onAsk={onAsk} />
            ))}
          </ul>
        </section>
      ))}
      {rows < total ? <div ref={marker} className="ledger__more" aria-hidden="true" /> : null}
    </div>
  );
});

function EntryRow({ entry, onAsk }: { entry: LedgerEntry; onAsk: (entry: LedgerEntry) => void }) {
  const income = entry.kind === 'income';
  return (
    <li className="ledger__entry">
      <span className="ledger__entry-category">{entry.category}</span>
      <span className="ledger__entry-memo selectable">
        {entry.memo ?? ''}
        {entry.source === 'chat' ? (
          // The separator only stands between a memo and the mark, never on its own.
          <small className="ledger__entry-source">{entry.memo ? ' · 채팅' : '채팅'}</small>
        ) : null}
      </span>
      <span className={income ? 'ledger__amount is-down' : 'ledger__amount'}>
        {income ? `+${moneyText(entry.amount_krw)}` : moneyText(entry.amount_krw)}
      </span>
      <button type="button" className="ledger__delete" onClick={() => onAsk(entry)}>
        지우기
      </button>
    </li>
  );
}

interface DeleteDialogProps {
  entry: LedgerEntry;
  onDelete: (id: string) => Promise<void>;
  onClose: () => void;
}

function DeleteDialog({ entry, onDelete, onClose }: DeleteDialogProps) {
  const [busy, setBusy] = useState(false);

  async function handleConfirm() {
    setBusy(true);
    // The page reports a failure in its error line and reloads the month either way.
    await onDelete(entry.id);
    onClose();
  }

  const amount = entry.kind === 'income' ? `+${moneyText(entry.amount_krw)}` : moneyText(entry.amount_krw);
  return (
    <OverlayDialog title="이 기록을 지울까요?" onClose={onClose} dismissible={!busy} className="ledger-confirm">
      <p className="ledger-confirm__what">
        {dayHeading(entry.occurred_on)} · {entry.category}
        {entry.memo ? ` · ${entry.memo}` : ''} · {amount}
      </p>
      <div className="ledger-confirm__actions">
        <Button variant="weak" onClick={onClose} disabled={busy}>
          취소
        </Button>
        <Button onClick={handleConfirm} busy={busy}>
          지우기
        </Button>
      </div>
    </OverlayDialog>
  );
}
