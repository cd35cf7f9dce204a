import { useEffect, useRef, useState, type FormEvent } from 'react';
import { Button } from '../foundation/Button';
import { Chip } from '../foundation/Chip';
import { todayKey } from '../foundation/days';
import { ErrorLine, Field } from '../foundation/Field';
import { OverlayDialog } from '../foundation/OverlayDialog';
import { failureText } from './investData';
import { displayName, unitWord, type Instrument, type Trade, type TradeSide } from './portfolio';
import {
  DIALOG_SIDE_LABELS,
  REASON_MAX,
  parseNumberText,
  priceLabel,
  searchResultLine,
  tradeProblemText,
  tradeTimeFor,
  validateTrade,
  type NewTrade,
} from './tradeRules';
import { useInstrumentSearch } from './useInstrumentSearch';

/** What the dialog asks of the service. */
export interface TradeDialogCalls {
  searchInstruments(text: string): Promise<Instrument[]>;
  addTrade(trade: NewTrade): Promise<void>;
  syncInstrument(instrumentId: string): Promise<unknown>;
}

export interface TradeDialogProps {
  /** Every loaded trade: a sell is checked against what was held at its time. */
  trades: readonly Trade[];
  /** Opened from a holding: the instrument is fixed. */
  fixed: Instrument | null;
  calls: TradeDialogCalls;
  /** The trade is stored; the page closes the dialog, selects the instrument and reloads. */
  onSaved: (instrumentId: string) => void;
  onClose: () => void;
}

/** "매매 기록 추가": one trade into the journal. */
export function TradeDialog({ trades, fixed, calls, onSaved, onClose }: TradeDialogProps) {
  const [query, setQuery] = useState('');
  const [chosen, setChosen] = useState<Instrument | null>(fixed);
  const [side, setSide] = useState<TradeSide>(fixed ? 'buy' : 'initial');
  const [quantityText, setQuantityText] = useState('');
  const [priceText, setPriceText] = useState('');
  const [date, setDate] = useState(() => todayKey());
  const [reason, setReason] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const quantityField = useRef<HTMLInputElement>(null);
  const today = todayKey();

  // Once an instrument is chosen (or given), the hand goes to the quantity.
  useEffect(() => {
    if (chosen) quantityField.current?.focus();
  }, [chosen]);

  const incomplete = chosen === null || quantityText.trim() === '' || priceText.trim() === '' || date === '';

  async function handleSubmit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (busy || incomplete) return;
    if (date > today) {
      setError('오늘 이후 날짜는 고를 수 없어요');
      return;
    }
    const trade: NewTrade = {
      instrument_id: chosen.id,
      side,
      quantity: parseNumberText(quantityText),
      price: parseNumberText(priceText),
      traded_at: tradeTimeFor(date),
      reason,
    };
    const problem = validateTrade(trade, trades);
    if (problem) {
      setError(tradeProblemText(problem));
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await calls.addTrade(trade);
    } catch (failure) {
      setError(failureText(failure, '잠시 뒤 다시 해 주세요'));
      setBusy(false);
      // The busy button let go of the focus; the fix most likely starts at the quantity.
      quantityField.current?.focus();
      return;
    }
    // The market data of a new instrument is fetched in the background; the page does not wait.
    calls.syncInstrument(chosen.id).catch(() => {});
    onSaved(chosen.id);
  }

  const close = () => {
    if (!busy) onClose();
  };

  return (
    <OverlayDialog title="매매 기록 추가" onClose={close} dismissible={!busy} className="trade-dialog">
      {chosen === null ? (
        <InstrumentSearchField query={query} onQuery={setQuery} search={calls.searchInstruments} onChoose={setChosen} />
      ) : (
        <button
          type="button"
          className="dialog__result is-active trade-dialog__chosen"
          disabled={fixed !== null || busy}
          onClick={() => setChosen(null)}
        >
          <strong>{displayName(chosen)}</strong>
          <small>
            {chosen.symbol}
            {fixed === null ? ' · 눌러서 다른 종목' : ''}
          </small>
        </button>
      )}
      <form className="trade-dialog__form" onSubmit={handleSubmit} noValidate>
        <div className="chip-row" role="group" aria-label="매매 종류">
          {DIALOG_SIDE_LABELS.map(([value, label]) => (
            <Chip key={value} active={side === value} onClick={() => setSide(value)}>
              {label}
            </Chip>
          ))}
        </div>
        <div className="dialog__row">
          <Field
            ref={quantityField}
            label={`수량 (${unitWord(chosen?.kind ?? '')})`}
            inputMode="decimal"
            autoComplete="off"
            placeholder={chosen?.kind === 'crypto' ? '예: 0.015' : '예: 10'}
            value={quantityText}
            onChange={(event) => setQuantityText(event.target.value)}
          />
          <Field
            label={priceLabel(side, chosen)}
            inputMode="decimal"
            autoComplete="off"
            value={priceText}
            onChange={(event) => setPriceText(event.target.value)}
          />
          <Field label="날짜" type="date" max={today} value={date} onChange={(event) => setDate(event.target.value)} />
        </div>
        <Field
          label="이유 한 줄 (선택, 매매 일지)"
          placeholder="예: 실적 발표 전에 조금 담아 봄"
          maxLength={REASON_MAX}
          autoComplete="off"
          value={reason}
          onChange={(event) => setReason(event.target.value)}
        />
        {error !== null ? <ErrorLine>{error}</ErrorLine> : null}
        <Button type="submit" busy={busy} disabled={incomplete}>
          기록하기
        </Button>
      </form>
    </OverlayDialog>
  );
}

interface InstrumentSearchFieldProps {
  query: string;
  onQuery: (text: string) => void;
  search: (text: string) => Promise<Instrument[]>;
  onChoose: (instrument: Instrument) => void;
}

function InstrumentSearchField({ query, onQuery, search, onChoose }: InstrumentSearchFieldProps) {
  const { results, answered } = useInstrumentSearch(query, search);
  return (
    <div className="trade-dialog__search">
      <Field
        label="종목 찾기"
        placeholder="비트코인, 애플, TSLA…"
        autoFocus
        autoComplete="off"
        value={query}
        onChange={(event) => onQuery(event.target.value)}
      />
      {results.length > 0 ? (
        <ul className="dialog__results" aria-label="찾은 종목">
          {results.map((instrument) => (
            <li key={instrument.id}>
              <button type="button" className="dialog__result" onClick={() => onChoose(instrument)}>
                <strong>{displayName(instrument)}</strong>
                <small>{searchResultLine(instrument)}</small>
              </button>
            </li>
          ))}
        </ul>
      ) : answered === query ? (
        <p className="trade-dialog__none" role="status">
          찾는 종목이 없어요
        </p>
      ) : null}
    </div>
  );
}
