import { useEffect, useMemo, useRef, useState } from 'react';
import { Button } from '../foundation/Button';
import { Chip } from '../foundation/Chip';
import { dayKeyOf, deviceZone } from '../foundation/days';
import { SectionCard } from '../foundation/frames';
import { OverlayDialog } from '../foundation/OverlayDialog';
import { SIDE_LABELS, type Instrument, type Trade } from './portfolio';
import { formatPrice, formatQuantity } from './priceTexts';
import { useRowsInView } from './useRowsInView';

export interface HoldingTradesCardProps {
  instrument: Instrument;
  /** The instrument's own trades, in any order. */
  trades: readonly Trade[];
  onAdd: () => void;
  /** Deletes the trade; the page reports a failure and reloads either way. */
  onDelete: (trade: Trade) => Promise<void>;
}

/**
 * The day of a trade as the user lived it: its date in the device's zone. (The stored instant is in
 * UTC, whose date is the day before for a trade made before 9 in the morning in Korea.)
 */
export function tradeDay(trade: Pick<Trade, 'traded_at'>, zone: string = deviceZone()): string {
  return dayKeyOf(trade.traded_at, zone);
}

/** "내 기록 N건": the holding's trades, newest first, each with its way to be deleted. */
export function HoldingTradesCard({ instrument, trades, onAdd, onDelete }: HoldingTradesCardProps) {
  const [asking, setAsking] = useState<Trade | null>(null);
  const newestFirst = useMemo(
    () => [...trades].sort((a, b) => (a.traded_at < b.traded_at ? 1 : a.traded_at > b.traded_at ? -1 : 0)),
    [trades],
  );
  const { list, deleting } = useFocusAfterDelete(newestFirst);
  const { shown, marker, more } = useRowsInView(newestFirst.length);
  const zone = deviceZone();

  async function handleDelete(trade: Trade) {
    deleting(trade.id);
    await onDelete(trade);
  }

  return (
    <SectionCard
      title={`내 기록 ${trades.length}건`}
      meta={<Chip onClick={onAdd}>이 종목 기록 추가</Chip>}
      className="invest__card holding-trades"
    >
      <ul ref={list} tabIndex={-1} className="holding-trades__list">
        {newestFirst.slice(0, shown).map((trade) => (
          <li key={trade.id} className="holding-trades__line">
            <span className="holding-trades__text selectable">
              {tradeDay(trade, zone)} · {SIDE_LABELS[trade.side]} {formatQuantity(trade.quantity)} @{' '}
              {formatPrice(trade.price, instrument.currency)}
              {trade.reason ? ` · “${trade.reason}”` : ''}
            </span>
            <button type="button" className="holding-trades__delete" onClick={() => setAsking(trade)}>
              지우기
            </button>
          </li>
        ))}
        {more ? <li ref={marker} className="invest__more" aria-hidden="true" /> : null}
      </ul>
      {asking ? <DeleteDialog trade={asking} onDelete={handleDelete} onClose={() => setAsking(null)} /> : null}
    </SectionCard>
  );
}

/**
 * The dialog hands the focus back to the line's "지우기", which goes away with the line once the page
 * is read again. The focus then moves to the "지우기" of the line that took its place (or the list), so
 * the keyboard carries on down the list instead of falling to the top of the page.
 */
function useFocusAfterDelete(trades: readonly Trade[]) {
  const list = useRef<HTMLUListElement>(null);
  const pending = useRef<{ id: string; index: number } | null>(null);

  useEffect(() => {
    const wanted = pending.current;
    const element = list.current;
    if (!wanted || !element) return;
    pending.current = null;
    // A delete that failed leaves the line, and the focus on it.
    if (trades.some((trade) => trade.id === wanted.id)) return;
    const buttons = element.querySelectorAll<HTMLButtonElement>('.holding-trades__delete');
    (buttons[Math.min(wanted.index, buttons.length - 1)] ?? element).focus();
  }, [trades]);

  function deleting(id: string) {
    pending.current = { id, index: trades.findIndex((trade) => trade.id === id) };
  }

  return { list, deleting };
}

interface DeleteDialogProps {
  trade: Trade;
  onDelete: (trade: Trade) => Promise<void>;
  onClose: () => void;
}

function DeleteDialog({ trade, onDelete, onClose }: DeleteDialogProps) {
  const [busy, setBusy] = useState(false);

  async function handleConfirm() {
    setBusy(true);
    await onDelete(trade);
    onClose();
  }

  return (
    <OverlayDialog
      title={`${tradeDay(trade)} ${SIDE_LABELS[trade.side]} 기록을 지울까요?`}
      onClose={() => {
        if (!busy) onClose();
      }}
      dismissible={!busy}
      className="invest-confirm"
    >
      <div className="invest-confirm__actions">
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
