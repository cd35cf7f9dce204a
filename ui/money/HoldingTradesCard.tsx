import { useMemo, useState } from 'react';
import { Button } from '../foundation/Button';
import { Chip } from '../foundation/Chip';
import { dayKeyOf, deviceZone } from '../foundation/days';
import { SectionCard } from '../foundation/frames';
import { OverlayDialog } from '../foundation/OverlayDialog';
import { SIDE_LABELS, type Instrument, type Trade } from './portfolio';
import { formatPrice, formatQuantity } from './priceTexts';
import { useFocusAfterDelete } from './useFocusAfterDelete';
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
  const { list, deleting } = useFocusAfterDelete<HTMLUListElement>(newestFirst, '.holding-trades__delete');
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
